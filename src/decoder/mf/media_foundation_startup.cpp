/*
 * Starts COM, then Media Foundation, and keeps the outcome as one optional error that each call
 * turns into a status.
 */
#include "decoder/mf/media_foundation_startup.hpp"

#include <optional>

#include "platform/bound_entry_point.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::decoder::mf {

namespace {

std::optional<DecodeError> start_media_foundation() {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // RPC_E_CHANGED_MODE means the thread already has COM in another apartment mode, so start-up
    // can go on.
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) return DecodeError::backend_failure();
    const HRESULT started = MFStartup(MF_VERSION, MFSTARTUP_FULL);
    // Tested before the general failure check, which would report a missing DLL as BackendFailure.
    if (platform::is_module_missing(started)) return DecodeError::no_backend();
    if (FAILED(started)) return DecodeError::backend_failure();
    return std::nullopt;
}

}  // namespace

Status<DecodeError> ensure_media_foundation() {
    // A function-local static: concurrent first callers wait for the one that starts it.
    static const std::optional<DecodeError> failure = start_media_foundation();
    if (failure) return Err(*failure);
    return {};
}

}  // namespace tavrinel::decoder::mf
