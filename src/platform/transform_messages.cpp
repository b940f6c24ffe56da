#include "platform/transform_messages.hpp"

namespace tavrinel::platform {

namespace {

std::string_view step_of(MFT_MESSAGE_TYPE message) {
    switch (message) {
        case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING: return "IMFTransform::ProcessMessage(NOTIFY_BEGIN_STREAMING)";
        case MFT_MESSAGE_NOTIFY_START_OF_STREAM: return "IMFTransform::ProcessMessage(NOTIFY_START_OF_STREAM)";
        case MFT_MESSAGE_NOTIFY_END_OF_STREAM: return "IMFTransform::ProcessMessage(NOTIFY_END_OF_STREAM)";
        case MFT_MESSAGE_COMMAND_DRAIN: return "IMFTransform::ProcessMessage(COMMAND_DRAIN)";
        default: return "IMFTransform::ProcessMessage";
    }
}

}  // namespace

std::optional<FailedCall> send_messages(IMFTransform& transform, std::initializer_list<MFT_MESSAGE_TYPE> messages) {
    for (const MFT_MESSAGE_TYPE message : messages) {
        if (const HRESULT hr = transform.ProcessMessage(message, 0); FAILED(hr)) return FailedCall{hr, step_of(message)};
    }
    return std::nullopt;
}

}  // namespace tavrinel::platform
