#include "decoder/mf/media_foundation_startup.hpp"

#include "platform/mf_transform.hpp"

namespace tavrinel::decoder::mf {

namespace {

bool start_media_foundation() {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) return false;
    return SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_FULL));
}

}  // namespace

Status<DecodeError> ensure_media_foundation() {
    // A function-local static: concurrent first callers wait for the one that starts it.
    static const bool started = start_media_foundation();
    if (!started) return Err(DecodeError::backend_failure());
    return {};
}

}  // namespace tavrinel::decoder::mf
