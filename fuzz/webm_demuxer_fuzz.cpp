// The WebM reader on one input: pushed whole and in pieces whose size the first byte picks, the
// two giving the same packets, streams, tracks, cues, seeks and stop; then the EBML primitives
// and the block splitter straight on the input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "container/webm/block_lacing.hpp"
#include "container/webm/ebml_reader.hpp"
#include "container/webm/webm_demuxer.hpp"
#include "core/media_packet.hpp"

using namespace tavrinel::container::webm;

namespace {

void read_out(WebMDemuxer& reader, std::vector<tavrinel::MediaPacket>& seen) {
    for (;;) {
        auto packet = reader.poll_packet();
        if (!packet.ok() || !*packet) return;
        seen.push_back(std::move(**packet));
    }
}

// Tracks compare bit for bit: a SamplingFrequency may be NaN.
bool same_tracks(const WebMDemuxer& a, const WebMDemuxer& b) {
    return std::ranges::equal(a.tracks(), b.tracks(), [](const WebMTrack& x, const WebMTrack& y) {
        WebMTrack x_rate = x;
        x_rate.sampling_frequency = 0;
        WebMTrack y_rate = y;
        y_rate.sampling_frequency = 0;
        return x_rate == y_rate && std::memcmp(&x.sampling_frequency, &y.sampling_frequency, sizeof(double)) == 0;
    });
}

bool same_lists(const WebMDemuxer& a, const WebMDemuxer& b) {
    const auto cue = [](const WebMCuePoint& x, const WebMCuePoint& y) {
        return x.cue_time == y.cue_time && x.cluster_position == y.cluster_position;
    };
    const auto seek = [](const WebMSeekEntry& x, const WebMSeekEntry& y) {
        return x.seek_id == y.seek_id && x.seek_position == y.seek_position;
    };
    return std::ranges::equal(a.cue_points(), b.cue_points(), cue) &&
           std::ranges::equal(a.seek_entries(), b.seek_entries(), seek) && a.streams() == b.streams() &&
           a.timecode_scale() == b.timecode_scale() && a.stopped() == b.stopped();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A fresh allocation of exactly the input, so a read one byte past it is caught.
    auto copy = std::make_unique<std::uint8_t[]>(size);
    if (size != 0) std::memcpy(copy.get(), data, size);
    const std::span<const std::uint8_t> input(copy.get(), size);

    WebMDemuxer whole;
    (void)whole.push_bytes(input);
    std::vector<tavrinel::MediaPacket> whole_packets;
    read_out(whole, whole_packets);

    WebMDemuxer pieces;
    const std::size_t step = size == 0 ? 1 : input[0] % 61 + 1;
    std::vector<tavrinel::MediaPacket> piece_packets;
    for (std::size_t at = 0; at < size; at += step) {
        if (!pieces.push_bytes(input.subspan(at, std::min(step, size - at))).ok()) __builtin_trap();
        read_out(pieces, piece_packets);
    }
    if (piece_packets != whole_packets || !same_tracks(whole, pieces) || !same_lists(whole, pieces)) {
        __builtin_trap();
    }

    (void)read_vint(input);
    (void)read_element_id(input);
    (void)parse_block_lacing(input, size == 0 ? 0 : static_cast<std::int64_t>(input[size - 1]) << 56);
    return 0;
}
