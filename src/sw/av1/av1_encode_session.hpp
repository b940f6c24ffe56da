#pragma once
// 8-bit three-plane 4:2:0 pictures in memory to an AV1 low-overhead OBU stream through rav1e.
// rav1e holds pictures back for look-ahead: after each send the owner receives until none, and
// after flush until none to collect the tail. rav1e's parallel work runs on its process-wide
// worker pool, started on first use.

#include <cstdint>
#include <memory>
#include <optional>

#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "core/time_base.hpp"
#include "core/video_frame.hpp"
#include "sw/av1/av1_encode_error.hpp"

struct RaContext;

namespace tavrinel::sw::av1 {

struct Av1EncodeConfig {
    TimeBase time_base{1, 30};  // of the output stream; one picture lasts one unit
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t bitrate = 0;  // bits per second; 0: constant quantizer
    std::uint8_t speed_preset = 6;
    std::uint8_t low_latency = 0;  // read as a boolean
};

class Av1EncodeSession {
public:
    // InvalidInput for a negative bitrate; InvalidConfig, with what is wrong, for a size outside
    // 16 to 65535, a time base numerator outside 1 to 2^32 - 1, a zero denominator, or a
    // configuration rav1e refuses.
    static Result<Av1EncodeSession, Av1EncodeError> open(const Av1EncodeConfig& config);

    // Checks in this order: UnsupportedInput (pixel format not Yuv420Planar), InvalidInput (size
    // not the session's), UnsupportedInput (a GPU frame), InvalidInput (not width * height +
    // 2 * chroma width * chroma height bytes); then Closed after flush. A refused frame leaves
    // the session as it was. The frame's pts and duration are not read.
    Status<Av1EncodeError> send_frame(const VideoFrame& frame);

    // The next temporal unit: pts and dts count input pictures from 0, duration 1. None while
    // rav1e needs more input, and after the tail following flush; Backend when rav1e fails.
    Result<std::optional<MediaPacket>, Av1EncodeError> receive_packet();

    // Ends the input; a second call does nothing.
    void flush();

    // The av1C record: rav1e's four fixed bytes at first, the complete record with the sequence
    // header OBU once the first key packet has been received.
    const StreamInfo& stream_info() const { return stream_info_; }

private:
    struct Unref {
        void operator()(RaContext* context) const;
    };

    Av1EncodeSession() = default;
    MediaPacket take_packet(const std::uint8_t* data, std::size_t size, std::uint64_t frameno,
                            bool key);

    std::unique_ptr<RaContext, Unref> context_;
    StreamInfo stream_info_;
    std::uint64_t width_ = 0;
    std::uint64_t height_ = 0;
    std::uint64_t chroma_width_ = 0;
    std::uint64_t chroma_height_ = 0;
    bool flushed_ = false;
    bool config_complete_ = false;
};

}  // namespace tavrinel::sw::av1
