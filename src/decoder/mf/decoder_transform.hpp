#pragma once
// Finding a Media Foundation decoder transform and preparing it for streaming: the search, the
// asynchronous unlock, the media types, the streaming messages and the output buffer size. The
// start-up messages and the buffer size are shared with the audio decoders.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "core/bytes.hpp"
#include "core/codec.hpp"
#include "core/result.hpp"
#include "decoder/decode_error.hpp"
#include "platform/com_ptr.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::decoder::mf {

using platform::ComPtr;

// How packets reach the transform: unchanged, or rewritten from length prefixes to Annex B
// because the configuration was an avcC or hvcC record.
enum class NalMode : std::uint8_t { Unchanged = 0, Avcc = 1, Hvcc = 2 };

// The bytes for MF_MT_MPEG_SEQUENCE_HEADER and how packets are to be rewritten.
struct SequenceHeader {
    Bytes bytes;
    NalMode nal_mode = NalMode::Unchanged;
    std::uint8_t nal_length_size = 4;
};

// The transform input subtype of H.264, HEVC, AV1 or VP9.
GUID codec_subtype(Codec codec);

// The first synchronous decoder transform from the codec subtype to NV12 that activates.
// Unsupported when none is listed or activates, or when the one that activates is asynchronous.
Result<ComPtr<IMFTransform>, DecodeError> find_sync_decoder_mft(REFGUID subtype);

// The first hardware H.264 decoder transform to NV12 that activates; Unsupported when none.
Result<ComPtr<IMFTransform>, DecodeError> find_hardware_h264_mft();

// The event queue of an asynchronous transform, after unlocking it; empty for a synchronous one,
// which a transform whose attributes cannot be read is.
Result<ComPtr<IMFMediaEventGenerator>, DecodeError> enable_async_mft(IMFTransform& transform);

// An avcC record's parameter sets in Annex B; any other configuration unchanged.
SequenceHeader h264_sequence_header_from_config(const Bytes& config);
// The same for HEVC with an hvcC record; AV1 and VP9 configurations go unchanged.
SequenceHeader sequence_header_from_config(Codec codec, const Bytes& config);

// The input type on stream 0: subtype, size when known, progressive, sequence header when not
// empty.
Status<DecodeError> set_decoder_input_type(IMFTransform& transform, std::uint32_t width, std::uint32_t height,
                                           const Bytes& sequence_header, REFGUID subtype);

// The input type, then the NV12 output type of the same size, both on stream 0.
Status<DecodeError> set_decoder_media_types(IMFTransform& transform, std::uint32_t width,
                                            std::uint32_t height, const Bytes& sequence_header,
                                            REFGUID subtype);

// The begin-streaming and start-of-stream messages.
Status<DecodeError> begin_streaming(IMFTransform& transform);

// What the output stream asks of its samples: the buffer size (at least 1), and whether the
// transform provides its own samples (it then takes none of ours).
struct OutputStreamNeeds {
    std::uint32_t buffer_size = 1;
    bool provides_samples = false;
};
Result<OutputStreamNeeds, DecodeError> output_stream_needs(IMFTransform& transform);

// The output stream's buffer size, at least 1.
Result<std::uint32_t, DecodeError> output_sample_size(IMFTransform& transform);

// Where the pictures lie in the samples of an NV12 output type: the frame the transform writes
// (a decoder's is whole macroblocks: 1920x1088 for a 1080p stream), the part of it shown, and the
// stride of its contiguous buffers.
struct OutputGeometry {
    std::uint32_t frame_width = 0;
    std::uint32_t frame_height = 0;
    std::uint32_t x = 0;  // the shown part
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::int32_t> stride;  // none: not stated
    // Whether the type stated the shown part (its minimum display aperture).
    bool shown_part_stated = false;
};

// The geometry of an output type: MF_MT_FRAME_SIZE (both non-zero), the shown part from
// MF_MT_MINIMUM_DISPLAY_APERTURE when the type gives one (else the whole frame), which must lie
// inside the frame, and MF_MT_DEFAULT_STRIDE when stated. BackendFailure otherwise.
Result<OutputGeometry, DecodeError> output_geometry(IMFMediaType& type);

// The geometry of a frame of this size, all of it shown, no stride stated.
OutputGeometry whole_frame(std::uint32_t width, std::uint32_t height);

// The part of a stream's pictures it shows itself, in luma samples (an H.264 SPS's frame cropping).
struct ShownWindow {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The window of the last H.264 SPS among these Annex B units that reads; none when none does.
std::optional<ShownWindow> h264_shown_window(std::span<const std::uint8_t> annex_b);

// A transform may state no shown part for frames padded to whole macroblocks (wine's H.264
// decoder offers 1920x1088 for a 1080p stream and nothing more): the stream's own window is then
// shown, when it lies inside the frame. A stated shown part, or none known, leaves it unchanged.
OutputGeometry shown_by_stream(OutputGeometry geometry, const std::optional<ShownWindow>& window);

}  // namespace tavrinel::decoder::mf
