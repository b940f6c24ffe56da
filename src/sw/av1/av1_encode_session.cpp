/*
 * Turns planar 4:2:0 pictures into AV1 packets by driving one rav1e context. Opening a session
 * validates the settings, builds a temporary rav1e configuration, creates the context from it and
 * fixes the plane sizes that later pictures are checked against. Sending and receiving are
 * separate steps, because one picture in does not mean one packet out. Received data is copied
 * into an owned packet before rav1e's own packet is released, and the first usable key packet also
 * completes the stream's codec record. Flushing ends the input, after which receiving drains what
 * rav1e still holds.
 */
#include "sw/av1/av1_encode_session.hpp"

#include <rav1e.h>

#include <cstdint>
#include <string>
#include <utility>

#include "codec/av1.hpp"

namespace tavrinel::sw::av1 {

namespace {

constexpr std::uint32_t kMinDimension = 16;
// This limit also keeps the casts of width and height to int in rav1e_config exact.
constexpr std::uint32_t kMaxDimension = 65535;
// With a bitrate set, rav1e takes the quantizer as the upper limit for its rate control, so the
// top of the scale leaves that control unrestricted.
constexpr std::uint8_t kQuantizerForBitrate = 255;

struct ConfigUnref {
    void operator()(RaConfig* config) const { rav1e_config_unref(config); }
};
using ConfigHolder = std::unique_ptr<RaConfig, ConfigUnref>;

// What rav1e would refuse in our configuration, checked before rav1e sees it: its context
// creation fails without saying why.
std::optional<std::string> config_fault(const Av1EncodeConfig& config) {
    using std::to_string;
    const std::string bounds = " (expected >= 16, <= 65535)";
    if (config.width < kMinDimension || config.width > kMaxDimension) {
        return "invalid width " + to_string(config.width) + bounds;
    }
    if (config.height < kMinDimension || config.height > kMaxDimension) {
        return "invalid height " + to_string(config.height) + bounds;
    }
    if (config.time_base.num == 0 || config.time_base.num > UINT32_MAX) {
        return "invalid time base numerator " + to_string(config.time_base.num) +
               " (expected > 0, <= 4294967295)";
    }
    if (config.time_base.den == 0) return std::string("invalid time base denominator 0 (expected > 0)");
    return std::nullopt;
}

// rav1e's configuration for ours; the name of the option rav1e refused otherwise.
Result<ConfigHolder, std::string> rav1e_config(const Av1EncodeConfig& config) {
    // The holder owns the configuration from here on, so the early returns below release it.
    ConfigHolder holder(rav1e_config_default());
    if (!holder) return Err(std::string("rav1e gave no configuration"));
    RaConfig* c = holder.get();
    if (rav1e_config_parse_int(c, "speed", config.speed_preset) < 0) return Err(std::string("speed"));
    if (rav1e_config_parse_int(c, "width", static_cast<int>(config.width)) < 0) {
        return Err(std::string("width"));
    }
    if (rav1e_config_parse_int(c, "height", static_cast<int>(config.height)) < 0) {
        return Err(std::string("height"));
    }
    rav1e_config_set_time_base(c, RaRational{config.time_base.num, config.time_base.den});
    if (rav1e_config_set_pixel_format(c, 8, RA_CHROMA_SAMPLING_CS420,
                                      RA_CHROMA_SAMPLE_POSITION_UNKNOWN,
                                      RA_PIXEL_RANGE_LIMITED) < 0) {
        return Err(std::string("pixel format"));
    }
    if (rav1e_config_parse(c, "low_latency", config.low_latency != 0 ? "true" : "false") < 0) {
        return Err(std::string("low_latency"));
    }
    // With bitrate 0 neither option is set, and rav1e keeps its default quantizer.
    if (config.bitrate != 0) {
        if (rav1e_config_parse_int(c, "bitrate", config.bitrate) < 0) return Err(std::string("bitrate"));
        if (rav1e_config_parse_int(c, "quantizer", kQuantizerForBitrate) < 0) {
            return Err(std::string("quantizer"));
        }
    }
    return holder;
}

// Empty when rav1e returns null. Otherwise the bytes are copied before the unref, which ends our
// hold on rav1e's buffer.
Bytes container_sequence_header(const RaContext* context) {
    RaData* data = rav1e_container_sequence_header(context);
    if (data == nullptr) return {};
    Bytes record = Bytes::copy_of(std::span<const std::uint8_t>(data->data, data->len));
    rav1e_data_unref(data);
    return record;
}

}  // namespace

// Defined here because the header only forward-declares RaContext and does not include rav1e.h.
void Av1EncodeSession::Unref::operator()(RaContext* context) const { rav1e_context_unref(context); }

Result<Av1EncodeSession, Av1EncodeError> Av1EncodeSession::open(const Av1EncodeConfig& config) {
    if (config.bitrate < 0) return Err(Av1EncodeError::invalid_input());
    if (auto fault = config_fault(config)) return Err(Av1EncodeError::invalid_config(*fault));
    auto rav1e = rav1e_config(config);
    if (!rav1e) return Err(Av1EncodeError::invalid_config("rav1e refused " + rav1e.error()));

    Av1EncodeSession session;
    // The session takes over the context, while the configuration goes with its holder when open
    // returns.
    session.context_.reset(rav1e_context_new(rav1e->get()));
    if (!session.context_) {
        return Err(Av1EncodeError::invalid_config("rav1e refused the configuration"));
    }
    session.stream_info_.kind = StreamKind::Video;
    session.stream_info_.codec = Codec::Av1;
    session.stream_info_.time_base = config.time_base;
    session.stream_info_.width = config.width;
    session.stream_info_.height = config.height;
    session.stream_info_.codec_config = container_sequence_header(session.context_.get());
    session.width_ = config.width;
    session.height_ = config.height;
    // Odd sizes round up: a width of 17 gives 9 chroma samples. The 64-bit fields matter in
    // send_frame, where a 65535 x 65535 picture takes 6442319873 bytes, more than 32 bits can
    // hold.
    session.chroma_width_ = (std::uint64_t{config.width} + 1) / 2;
    session.chroma_height_ = (std::uint64_t{config.height} + 1) / 2;
    return session;
}

Status<Av1EncodeError> Av1EncodeSession::send_frame(const VideoFrame& frame) {
    if (frame.pixel_format != PixelFormat::Yuv420Planar) return Err(Av1EncodeError::unsupported_input());
    if (frame.width != width_ || frame.height != height_) return Err(Av1EncodeError::invalid_input());
    const Bytes* bytes = frame.bytes();
    if (bytes == nullptr) return Err(Av1EncodeError::unsupported_input());
    const std::uint64_t luma = width_ * height_;
    const std::uint64_t chroma = chroma_width_ * chroma_height_;
    // The size must match exactly, because the plane pointers below are plain offsets into this
    // buffer. For 17 x 17, luma takes 289 bytes and each chroma plane 81, so the second plane
    // starts at 289, the third at 370, and the total is 451.
    if (bytes->size() != luma + 2 * chroma) return Err(Av1EncodeError::invalid_input());

    RaFrame* picture = rav1e_frame_new(context_.get());
    if (picture == nullptr) return Err(Av1EncodeError::closed());
    const std::uint8_t* data = bytes->data();
    // The rows are tightly packed, so each stride is simply the plane's width. The fill copies the
    // samples into rav1e's frame.
    rav1e_frame_fill_plane(picture, 0, data, luma, static_cast<std::ptrdiff_t>(width_), 1);
    rav1e_frame_fill_plane(picture, 1, data + luma, chroma,
                           static_cast<std::ptrdiff_t>(chroma_width_), 1);
    rav1e_frame_fill_plane(picture, 2, data + luma + chroma, chroma,
                           static_cast<std::ptrdiff_t>(chroma_width_), 1);
    const RaEncoderStatus status = rav1e_send_frame(context_.get(), picture);
    // rav1e_send_frame takes its own reference, so ours is dropped whether or not the picture was
    // accepted.
    rav1e_frame_unref(picture);
    if (status != RA_ENCODER_STATUS_SUCCESS) return Err(Av1EncodeError::closed());
    return {};
}

Result<std::optional<MediaPacket>, Av1EncodeError> Av1EncodeSession::receive_packet() {
    for (;;) {
        RaPacket* packet = nullptr;
        const RaEncoderStatus status = rav1e_receive_packet(context_.get(), &packet);
        if (status == RA_ENCODER_STATUS_SUCCESS && packet != nullptr) {
            // The payload is copied out here, since the pointers belong to the packet released on
            // the next line.
            MediaPacket out = take_packet(packet->data, packet->len, packet->input_frameno,
                                          packet->frame_type == RA_FRAME_TYPE_KEY);
            rav1e_packet_unref(packet);
            return std::optional<MediaPacket>(std::move(out));
        }
        // rav1e has encoded a picture but has no packet to hand out yet, so it is asked again
        // without new input.
        if (status == RA_ENCODER_STATUS_ENCODED) continue;
        if (status == RA_ENCODER_STATUS_FAILURE) return Err(Av1EncodeError::backend());
        // What remains, such as a need for more input or the end of the stream after flush, is no
        // error, only no packet.
        return std::optional<MediaPacket>();
    }
}

MediaPacket Av1EncodeSession::take_packet(const std::uint8_t* data, std::size_t size,
                                          std::uint64_t frameno, bool key) {
    MediaPacket packet;
    packet.payload = Bytes::copy_of(std::span<const std::uint8_t>(data, size));
    // rav1e's frame number is unsigned; one beyond the signed range is pinned to the maximum
    // instead of turning negative.
    packet.pts = frameno > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(frameno);
    // An AV1 temporal unit carries one shown picture, so decoding and presentation order agree.
    packet.dts = packet.pts;
    packet.duration = 1;
    packet.stream_id = stream_info_.stream_id;
    packet.keyframe = key;
    // rav1e's av1C lacks the sequence header OBU: complete it from the first key packet's.
    if (key && !config_complete_) {
        if (auto record = codec::av1_find_sequence_header(packet.payload)) {
            stream_info_.codec_config = std::move(*record);
            config_complete_ = true;
        }
    }
    return packet;
}

void Av1EncodeSession::flush() {
    if (flushed_) return;
    // A null frame is rav1e's end-of-input signal. send_frame does not test flushed_ but relies on
    // rav1e refusing pictures from here on.
    rav1e_send_frame(context_.get(), nullptr);
    flushed_ = true;
}

}  // namespace tavrinel::sw::av1
