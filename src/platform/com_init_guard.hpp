#pragma once
// COM initialised for the multithreaded apartment on the calling thread, uninitialised exactly
// once when the guard goes (or at release()).

#include <cstdint>
#include <optional>

namespace tavrinel::platform {

class ComInitGuard {
public:
    // Initialises COM (multithreaded); none when CoInitializeEx fails, also when the thread is
    // already in a single-threaded apartment. hresult receives the failure code.
    static std::optional<ComInitGuard> enter_multithreaded(std::int32_t* hresult = nullptr);
    // The same, but a thread already in a single-threaded apartment keeps it (COM is usable
    // there): the guard then holds nothing, since that failed call has nothing to undo.
    static std::optional<ComInitGuard> enter_multithreaded_or_keep(std::int32_t* hresult = nullptr);

    ComInitGuard(ComInitGuard&& other) noexcept : held_(other.held_) { other.held_ = false; }
    ComInitGuard& operator=(ComInitGuard&&) = delete;
    ComInitGuard(const ComInitGuard&) = delete;
    ~ComInitGuard() { release(); }

    // Uninitialises now; later calls and the destructor do nothing.
    void release();

private:
    explicit ComInitGuard(bool held) : held_(held) {}
    bool held_ = true;
};

}  // namespace tavrinel::platform
