#include "fakes/dynlib/scripted_runtime.hpp"

#include "fakes/dynlib/scripted_runtime.h"

namespace tavrinel::fakes {

namespace {
constexpr std::int32_t kNotImplemented = static_cast<std::int32_t>(0x80004001u);  // E_NOTIMPL
}  // namespace

ScriptedRuntime::~ScriptedRuntime() { detach(); }

void ScriptedRuntime::on(const std::string& entry, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[entry] = std::move(handler);
}

bool ScriptedRuntime::attach(const platform::DynLib& library) {
    auto attach = library.function<TavrinelScriptedRuntimeAttach>(TAVRINEL_SCRIPTED_RUNTIME_ATTACH);
    if (attach == nullptr) return false;
    detach();
    attach_ = attach;
    attach_(this, &ScriptedRuntime::forward);
    return true;
}

void ScriptedRuntime::detach() {
    if (attach_ != nullptr) attach_(nullptr, nullptr);
    attach_ = nullptr;
}

std::vector<std::string> ScriptedRuntime::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::int32_t ScriptedRuntime::forward(void* context, const char* entry, const void* const* args, std::uint32_t count) {
    auto* self = static_cast<ScriptedRuntime*>(context);
    Handler handler;
    {
        std::lock_guard lock(self->mutex_);
        self->calls_.emplace_back(entry);
        const auto it = self->handlers_.find(entry);
        if (it != self->handlers_.end()) handler = it->second;
    }
    return handler ? handler(std::span<const void* const>(args, count)) : kNotImplemented;
}

}  // namespace tavrinel::fakes
