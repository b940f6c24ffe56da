#pragma once
// Waiting, with a bound, for a Windows Runtime asynchronous operation's result.

#include <chrono>
#include <memory>
#include <optional>

#include "platform/clock.hpp"
#include "platform/completion_handler.hpp"

namespace tavrinel::platform {

// The operation's result once it has completed within the limit; none on failure, cancellation or
// timeout (the operation is then cancelled). kHandlerId is the interface ID of the operation's
// completion handler instance. The wait sleeps on the handler's signal.
template <class Result, const IID& kHandlerId>
std::optional<Result> await_async_operation(decl::IAsyncOperation<Result>& operation, Clock& clock,
                                            std::chrono::nanoseconds limit) {
    ComPtr<decl::IAsyncInfo> info =
        ComPtr<decl::IAsyncOperation<Result>>::retain(&operation).template query<decl::IAsyncInfo>(decl::IID_IAsyncInfo);
    decl::AsyncStatus state = decl::AsyncStatus::Started;
    if (!info || FAILED(info->get_Status(&state))) return std::nullopt;
    if (state == decl::AsyncStatus::Started) {
        auto done = std::make_shared<Signal>();
        auto handler = AsyncOperationCompletion<Result, kHandlerId>::make(done);
        // A handler set after completion is called at once, so no completion is missed.
        if (FAILED(operation.put_Completed(handler.get()))) return std::nullopt;
        if (!done->wait_for(limit, clock)) {
            info->Cancel();
            return std::nullopt;
        }
        if (FAILED(info->get_Status(&state))) return std::nullopt;
    }
    if (state != decl::AsyncStatus::Completed) return std::nullopt;
    Result result{};
    if (FAILED(operation.GetResults(&result))) return std::nullopt;
    return result;
}

}  // namespace tavrinel::platform
