/*
 * Starts COM, then Media Foundation, under one once_flag and stores only a failure, so an empty
 * failure_ stands for success.
 */
#include "encoder/mf/encoder_startup.hpp"

#include "platform/bound_entry_point.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::encoder::mf {

Status<EncodeError> EncoderStartup::ensure() {
    std::call_once(once_, [this] {
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
            failure_ = EncodeError::backend_failure();
            return;
        }
        const HRESULT started = MFStartup(MF_VERSION, MFSTARTUP_FULL);
        if (platform::is_module_missing(started)) {
            failure_ = EncodeError::no_backend();
        } else if (FAILED(started)) {
            failure_ = EncodeError::backend_failure();
        }
    });
    // This read needs no lock: failure_ is written only inside call_once, which has finished
    // before a caller gets past it.
    if (failure_) return Err(*failure_);
    return {};
}

Status<EncodeError> ensure_encoder_media_foundation() {
    static EncoderStartup startup;
    return startup.ensure();
}

}  // namespace tavrinel::encoder::mf
