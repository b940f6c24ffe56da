#pragma once
// The messages a transform is sent in pairs (begin streaming and start of stream; end of stream
// and drain), sent in order up to the first refusal, with that refusal's result and step named
// for the caller's error.

#include <initializer_list>
#include <optional>
#include <string_view>

#include "platform/failed_call.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::platform {

// Sends each message with a parameter of 0; nothing when the transform took them all.
std::optional<FailedCall> send_messages(IMFTransform& transform, std::initializer_list<MFT_MESSAGE_TYPE> messages);

}  // namespace tavrinel::platform
