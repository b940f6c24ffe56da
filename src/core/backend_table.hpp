#pragma once
// The shape every table of backends chosen at run time shares: one row per backend and the path it
// opens on, tried in the table's order, each with the opener that makes the backend behind its
// interface.

#include <memory>
#include <type_traits>
#include <utility>

#include "core/result.hpp"

namespace tavrinel {

// Backend and Path: the table's enumerations; the opener takes Args and answers the backend boxed
// behind Interface, or the component's Error.
template <class Backend, class Path, class Interface, class Error, class... Args>
struct BackendRow {
    using Opener = Result<std::unique_ptr<Interface>, Error> (*)(Args... args);

    Backend backend;
    Path path;
    Opener open;

    bool serves(Backend wanted_backend, Path wanted_path) const {
        return backend == wanted_backend && path == wanted_path;
    }

    // A backend's own open as a row's opener: what it opened moved into a box of its own (or,
    // when it opened a box already, that box).
    template <auto Open>
    static Result<std::unique_ptr<Interface>, Error> boxed(Args... args) {
        auto opened = Open(args...);
        if (!opened.ok()) return Err(opened.error());
        using Opened = std::remove_cvref_t<decltype(opened.value())>;
        if constexpr (std::is_convertible_v<Opened, std::unique_ptr<Interface>>) {
            return std::unique_ptr<Interface>(std::move(opened).value());
        } else {
            return std::unique_ptr<Interface>(std::make_unique<Opened>(std::move(opened).value()));
        }
    }
};

}  // namespace tavrinel
