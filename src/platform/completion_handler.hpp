#pragma once
// The completion handlers of asynchronous operations that the system completes on a thread of its
// own: an audio interface activation, and a Windows Runtime operation. A handler only sets a
// Signal; the waiting thread waits on it and reads the outcome from the operation itself. The
// signal is shared, so a completion that comes after the waiter gave up finds it alive, and
// `keep_alive` (what the operation reads, such as its parameters) lives as long as the system
// holds the handler. Agile, as both operations require.

#include <memory>
#include <utility>

#include "platform/agile_com_object.hpp"
#include "platform/audio_client.hpp"
#include "platform/decl/winrt_foundation.hpp"
#include "platform/signal.hpp"

namespace tavrinel::platform {

template <class Interface, const IID& kInterfaceId>
class CompletionHandler : public AgileComObject<Interface, kInterfaceId> {
public:
    CompletionHandler(std::shared_ptr<Signal> done, std::shared_ptr<const void> keep_alive)
        : done_(std::move(done)), keep_alive_(std::move(keep_alive)) {}

protected:
    HRESULT completed() {
        done_->set();
        return S_OK;
    }

private:
    const std::shared_ptr<Signal> done_;
    const std::shared_ptr<const void> keep_alive_;
};

// ActivateAudioInterfaceAsync's handler.
class AudioActivationCompletion final
    : public CompletionHandler<IActivateAudioInterfaceCompletionHandler, IID_IActivateAudioInterfaceCompletionHandler> {
public:
    // A handler with one reference.
    static ComPtr<IActivateAudioInterfaceCompletionHandler> make(std::shared_ptr<Signal> done,
                                                                 std::shared_ptr<const void> keep_alive = {}) {
        return AgileComObject::make<AudioActivationCompletion>(std::move(done), std::move(keep_alive));
    }
    using CompletionHandler::CompletionHandler;

    HRESULT STDMETHODCALLTYPE ActivateCompleted(IActivateAudioInterfaceAsyncOperation*) override {
        return completed();
    }
};

// The handler of an IAsyncOperation<Result>, whose instance has the interface ID kHandlerId.
template <class Result, const IID& kHandlerId>
class AsyncOperationCompletion final
    : public CompletionHandler<decl::IAsyncOperationCompletedHandler<Result>, kHandlerId> {
public:
    using Handler = decl::IAsyncOperationCompletedHandler<Result>;

    // A handler with one reference.
    static ComPtr<Handler> make(std::shared_ptr<Signal> done, std::shared_ptr<const void> keep_alive = {}) {
        return AgileComObject<Handler, kHandlerId>::template make<AsyncOperationCompletion>(std::move(done),
                                                                                            std::move(keep_alive));
    }
    using CompletionHandler<Handler, kHandlerId>::CompletionHandler;

    HRESULT STDMETHODCALLTYPE Invoke(decl::IAsyncOperation<Result>*, decl::AsyncStatus) override {
        return this->completed();
    }
};

}  // namespace tavrinel::platform
