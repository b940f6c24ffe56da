#pragma once
// The test-process side of a fake runtime library (scripted_runtime.h): the entry points' answers
// as handlers by entry-point name, and the log of the calls the library forwarded. Attached to
// one loaded library at a time; detached when it goes. An entry point without a handler answers
// E_NOTIMPL, as a stub of a runtime that lacks the function would.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/dyn_lib.hpp"

namespace tavrinel::fakes {

class ScriptedRuntime {
public:
    // The addresses of the call's arguments, in order; the handler reads them as their types.
    using Handler = std::function<std::int32_t(std::span<const void* const> args)>;

    ScriptedRuntime() = default;
    ScriptedRuntime(const ScriptedRuntime&) = delete;
    ScriptedRuntime& operator=(const ScriptedRuntime&) = delete;
    ~ScriptedRuntime();

    void on(const std::string& entry, Handler handler);
    // Hands this script to the library (which must stay loaded until the script goes or is
    // attached elsewhere); false when the library is not a fake runtime.
    bool attach(const platform::DynLib& library);
    // The entry points called, in order.
    std::vector<std::string> calls() const;

private:
    static std::int32_t forward(void* context, const char* entry, const void* const* args, std::uint32_t count);
    void detach();

    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::vector<std::string> calls_;
    void (*attach_)(void*, std::int32_t (*)(void*, const char*, const void* const*, std::uint32_t)) = nullptr;
};

}  // namespace tavrinel::fakes
