#include "device/wgc/capture_border.hpp"

#include <atomic>
#include <memory>
#include <optional>

#include "device/wasapi/bounded_wait.hpp"
#include "device/wgc/winrt_activation.hpp"
#include "platform/agile_com_object.hpp"

namespace tavrinel::device::wgc {

namespace {

using namespace platform::decl;
using platform::ComPtr;

// Records that the access request completed; the waiting thread reads the outcome from the
// operation itself. Agile: the system calls it on a thread of its own, possibly after the waiter
// gave up, so the flag is shared.
class AccessCompletionHandler final
    : public platform::AgileComObject<IAccessStatusCompletedHandler, IID_IAccessStatusCompletedHandler> {
public:
    explicit AccessCompletionHandler(std::shared_ptr<std::atomic<bool>> done) : done_(std::move(done)) {}

    HRESULT STDMETHODCALLTYPE Invoke(IAccessStatusOperation*, AsyncStatus) override {
        done_->store(true);
        return S_OK;
    }

private:
    const std::shared_ptr<std::atomic<bool>> done_;
};

// The request's answer once it has completed within the limit; none on failure, cancellation or
// timeout.
std::optional<AppCapabilityAccessStatus> await_access(IAccessStatusOperation& operation, platform::Clock& clock,
                                                      std::chrono::nanoseconds limit) {
    ComPtr<IAsyncInfo> info = ComPtr<IAccessStatusOperation>::retain(&operation).query<IAsyncInfo>(IID_IAsyncInfo);
    AsyncStatus state = AsyncStatus::Started;
    if (!info || FAILED(info->get_Status(&state))) return std::nullopt;
    if (state == AsyncStatus::Started) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        ComPtr<IAccessStatusCompletedHandler> handler =
            AccessCompletionHandler::make<AccessCompletionHandler>(done);
        // A handler set after completion is called at once, so no completion is missed.
        if (FAILED(operation.put_Completed(handler.get()))) return std::nullopt;
        if (!wasapi::wait_for_flag(*done, clock, limit)) {
            info->Cancel();
            return std::nullopt;
        }
        if (FAILED(info->get_Status(&state))) return std::nullopt;
    }
    if (state != AsyncStatus::Completed) return std::nullopt;
    AppCapabilityAccessStatus status = AppCapabilityAccessStatus::DeniedBySystem;
    if (FAILED(operation.GetResults(&status))) return std::nullopt;
    return status;
}

}  // namespace

bool hide_capture_border(IGraphicsCaptureSession& session, platform::Clock& clock, std::chrono::nanoseconds limit) {
    auto access = activation_factory<IGraphicsCaptureAccessStatics>(kGraphicsCaptureAccessClass,
                                                                    IID_IGraphicsCaptureAccessStatics);
    if (!access) return false;
    ComPtr<IAccessStatusOperation> operation;
    if (FAILED(access->RequestAccessAsync(GraphicsCaptureAccessKind::Borderless, operation.put())) || !operation) {
        return false;
    }
    if (await_access(*operation.get(), clock, limit) != AppCapabilityAccessStatus::Allowed) return false;
    ComPtr<IGraphicsCaptureSession3> border =
        ComPtr<IGraphicsCaptureSession>::retain(&session).query<IGraphicsCaptureSession3>(IID_IGraphicsCaptureSession3);
    if (!border || FAILED(border->put_IsBorderRequired(0))) return false;
    boolean required = 1;
    return SUCCEEDED(border->get_IsBorderRequired(&required)) && required == 0;
}

}  // namespace tavrinel::device::wgc
