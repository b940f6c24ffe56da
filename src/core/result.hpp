#pragma once
// A small expected-like result: either a value or an error value of the component's error type.
// Expected failures travel in it; broken invariants throw Fault instead (fault.hpp).

#include <type_traits>
#include <utility>
#include <variant>

#include "core/fault.hpp"

namespace tavrinel {

template <class E>
struct Err {
    explicit Err(E e) : error(std::move(e)) {}
    E error;
};

template <class E>
Err(E) -> Err<E>;

template <class T, class E>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <class G>
        requires std::is_convertible_v<G, E>
    Result(Err<G> err) : state_(std::in_place_index<1>, E(std::move(err.error))) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        TAV_CHECK(ok());
        return std::get<0>(state_);
    }
    const T& value() const& {
        TAV_CHECK(ok());
        return std::get<0>(state_);
    }
    T&& value() && {
        TAV_CHECK(ok());
        return std::get<0>(std::move(state_));
    }
    const E& error() const {
        TAV_CHECK(!ok());
        return std::get<1>(state_);
    }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

private:
    std::variant<T, E> state_;
};

// A result with no value: success or an error.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <class G>
        requires std::is_convertible_v<G, E>
    Result(Err<G> err) : error_(E(std::move(err.error))), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const E& error() const {
        TAV_CHECK(failed_);
        return error_;
    }

private:
    E error_{};
    bool failed_ = false;
};

template <class E>
using Status = Result<void, E>;

}  // namespace tavrinel
