#pragma once
// Packets to FLV tags: H.264 video as stream 0, AAC or MP3 audio as stream 1. The host writes the
// header once, then each push appends that packet's tags (a sequence header first where the
// track has not sent one yet). Tag timestamps are the packets' dts in milliseconds, unconverted.

#include <cstdint>
#include <span>
#include <vector>

#include "container/flv/flv_error.hpp"
#include "container/flv/flv_mux_adapter_error.hpp"
#include "container/flv/flv_tag.hpp"
#include "container/flv/flv_tag_writer.hpp"
#include "core/bytes.hpp"
#include "core/codec.hpp"
#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"

namespace tavrinel::container::flv {

class FlvMuxer {
public:
    // Video takes H264, audio Aac or Mp3; only the kind, codec and configuration of the
    // description are read. Registering a kind again replaces its track, whose sequence header
    // is then sent again.
    Status<FlvMuxAdapterError> add_track(const StreamInfo& track);

    void write_header(bool has_audio, bool has_video, std::vector<std::uint8_t>& out) {
        writer_.write_header(has_audio, has_video, out);
    }

    // Appends the packet's tags. On failure nothing is appended and the tracks keep their state.
    Status<FlvMuxAdapterError> push_packet(const MediaPacket& packet,
                                           std::vector<std::uint8_t>& out);

    // One tag of any type, straight through the format layer.
    Status<FlvError> write_tag(FlvTagType type, std::uint32_t timestamp,
                               std::span<const std::uint8_t> data,
                               std::vector<std::uint8_t>& out) const {
        return writer_.write_tag(type, timestamp, {}, data, out);
    }

private:
    enum class TrackState : std::uint8_t { None, SequenceHeaderPending, SequenceHeaderSent };

    struct Track {
        TrackState state = TrackState::None;
        Codec codec = Codec::H264;
        Bytes config;
    };

    Status<FlvError> write_video(const MediaPacket& packet, std::uint32_t timestamp,
                                 std::vector<std::uint8_t>& out) const;
    Status<FlvError> write_audio(const MediaPacket& packet, std::uint32_t timestamp,
                                 std::vector<std::uint8_t>& out) const;

    FlvTagWriter writer_;
    Track video_;
    Track audio_;
};

}  // namespace tavrinel::container::flv
