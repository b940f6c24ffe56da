#pragma once
// The video decoder backends built into the library, one row each per output path they open on.
// A backend is added by its folder under decoder/ and its rows in video_decoder_table.cpp,
// nothing else.

#include <memory>
#include <span>

#include "core/backend_table.hpp"
#include "decoder/decode_backend.hpp"
#include "decoder/decode_error.hpp"
#include "decoder/video_decode_config.hpp"
#include "decoder/video_decoder.hpp"
#include "platform/clock.hpp"

namespace tavrinel::decoder {

// A row: the backend, the output path it opens on, and the opener, which takes the configuration
// as given and the clock that paces the backend's own waits.
using VideoDecoderRow =
    BackendRow<DecodeBackend, DecodePath, VideoDecoder, DecodeError, const VideoDecodeConfig&, platform::Clock&>;

// Every row, in the order they are tried.
std::span<const VideoDecoderRow> video_decoder_rows();

// The backend's row for the configuration's output path, opened; NoBackend when it has none.
Result<std::unique_ptr<VideoDecoder>, DecodeError> open_boxed_video_decoder(
    const VideoDecodeConfig& config, DecodeBackend backend = DecodeBackend::Os,
    platform::Clock& clock = platform::system_clock());
// The same over the given rows instead of the library's own.
Result<std::unique_ptr<VideoDecoder>, DecodeError> open_boxed_video_decoder(std::span<const VideoDecoderRow> rows,
                                                                            const VideoDecodeConfig& config,
                                                                            DecodeBackend backend,
                                                                            platform::Clock& clock);

}  // namespace tavrinel::decoder
