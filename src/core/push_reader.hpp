#pragma once
// The one shape of every push reader (MP4, WebM, MPEG-TS, FLV, ADTS, MP3, Ogg and the generic
// demuxer), so that adapters and export families are written once against it:
//   push_bytes(bytes) -> Status<Error>: appends to the reader's PushBuffer; refused, appending
//       nothing, past the buffer's bound;
//   poll_packet() -> Result<optional<MediaPacket>, Error>: the oldest packet, none while more
//       input is needed, or the error met at the front of the input;
//   streams() -> the stream descriptions known so far, in the reader's order;
//   stopped() -> true once the reader stopped for good: it then holds no input and takes none.

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"

namespace tavrinel {

template <class R>
concept PushReader = requires(R& reader, const R& view, std::span<const std::uint8_t> bytes) {
    typename R::Error;
    { reader.push_bytes(bytes) } -> std::same_as<Status<typename R::Error>>;
    { reader.poll_packet() } -> std::same_as<Result<std::optional<MediaPacket>, typename R::Error>>;
    { view.streams() } -> std::same_as<const std::vector<StreamInfo>&>;
    { view.stopped() } -> std::same_as<bool>;
};

}  // namespace tavrinel
