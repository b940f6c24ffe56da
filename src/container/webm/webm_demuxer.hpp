#pragma once
// The push reader of WebM and Matroska. The host pushes the byte stream in slices of any size;
// the reader walks every EBML element the buffered bytes allow, entering master elements as soon
// as their header is in (so a Cluster is consumed block by block, and Segments and Clusters of
// unknown size, as live writers make them, are read), collects the tracks, cue points and seek
// entries, and queues one packet per coded frame. It reports no error: input it cannot decode
// stops it for good, and what it queued before stays available.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "container/webm/webm_track.hpp"
#include "core/bytes.hpp"

namespace tavrinel::container::webm {

// One coded frame of a SimpleBlock or Block.
struct WebMPacket {
    std::optional<std::uint64_t> duration;  // the BlockGroup's BlockDuration; none for SimpleBlocks
    Bytes payload;                          // the frame's bytes, in a buffer of its own
    std::uint64_t track_number = 0;         // as written in the block, not matched against the tracks
    std::int64_t timecode = 0;              // Cluster timecode + relative timecode, in TimecodeScale units
    bool keyframe = false;
};

struct WebMCuePoint {
    std::uint64_t cue_time = 0;
    std::uint64_t cluster_position = 0;
};

struct WebMSeekEntry {
    std::uint64_t seek_position = 0;
    std::uint32_t seek_id = 0;
};

class WebMDemuxer {
public:
    WebMDemuxer();
    ~WebMDemuxer();
    WebMDemuxer(WebMDemuxer&&) noexcept;
    WebMDemuxer& operator=(WebMDemuxer&&) noexcept;

    // Appends the bytes (an empty slice is allowed) and walks as far as they allow.
    void push_bytes(std::span<const std::uint8_t> data);

    // The oldest queued frame, removed; none when the queue is empty.
    std::optional<WebMPacket> pop_packet();

    // Completed TrackEntries, in the order they ended.
    std::span<const WebMTrack> tracks() const;
    std::span<const WebMCuePoint> cue_points() const;
    std::span<const WebMSeekEntry> seek_entries() const;
    // Nanoseconds per timecode unit: 1,000,000 until the file's Info gives one (0 reads as 1).
    std::uint64_t timecode_scale() const;

    // True once the reader met input it can never decode or passed one of its bounds.
    bool stopped() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tavrinel::container::webm
