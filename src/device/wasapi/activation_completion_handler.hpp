#pragma once
// The completion handler of an asynchronous audio activation: it only records that the system
// completed it; the waiting thread reads the result from the operation itself. Agile, as the
// activation requires: the system calls it on a thread of its own.

#include <atomic>
#include <memory>

#include "platform/agile_com_object.hpp"
#include "platform/audio_client.hpp"

namespace tavrinel::device::wasapi {

class ActivationCompletionHandler final
    : public platform::AgileComObject<IActivateAudioInterfaceCompletionHandler,
                                      IID_IActivateAudioInterfaceCompletionHandler> {
public:
    // A handler with one reference that sets `done` when the activation completes. The flag is
    // shared, so a completion after the waiter gave up finds it still alive; `keep_alive` (the
    // activation parameters) lives as long as the system holds the handler.
    static platform::ComPtr<IActivateAudioInterfaceCompletionHandler> make(std::shared_ptr<std::atomic<bool>> done,
                                                                           std::shared_ptr<const void> keep_alive) {
        return AgileComObject::make<ActivationCompletionHandler>(std::move(done), std::move(keep_alive));
    }

    ActivationCompletionHandler(std::shared_ptr<std::atomic<bool>> done, std::shared_ptr<const void> keep_alive)
        : done_(std::move(done)), keep_alive_(std::move(keep_alive)) {}

    HRESULT STDMETHODCALLTYPE ActivateCompleted(IActivateAudioInterfaceAsyncOperation*) override {
        done_->store(true);
        return S_OK;
    }

private:
    const std::shared_ptr<std::atomic<bool>> done_;
    const std::shared_ptr<const void> keep_alive_;
};

}  // namespace tavrinel::device::wasapi
