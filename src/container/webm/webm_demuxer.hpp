#pragma once
// The push reader of WebM and Matroska. The host pushes the byte stream in slices of any size and
// polls one packet per coded frame; the reader walks the elements only as far as the next frame
// (so what it holds is the input not yet polled, one block and the lists below), collects the
// tracks, cue points and seek entries, and describes each track whose codec it knows as a stream.
// Frames of tracks without a description are dropped. When a Cluster comes before any Tracks,
// the reader looks ahead for the Tracks, holding the input, so that whether a frame is handed out
// depends only on the file, never on how it was pushed. Input it cannot decode stops it for good;
// what it read before stays available.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/webm/block_frames.hpp"
#include "container/webm/block_group.hpp"
#include "container/webm/cues_and_seeks.hpp"
#include "container/webm/element_walk.hpp"
#include "container/webm/track_entries.hpp"
#include "container/webm/webm_demux_error.hpp"
#include "container/webm/webm_track.hpp"
#include "core/media_packet.hpp"
#include "core/push_buffer.hpp"
#include "core/push_reader.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"

namespace tavrinel::container::webm {

class WebMDemuxer {
public:
    using Error = WebMDemuxError;

    // Unread input held at most; a non-master element (a block, a CodecPrivate) must fit in it
    // whole, header included. Far above any real frame; a larger declared size stops the reader
    // rather than keep every later byte waiting for data that may never come.
    static constexpr std::size_t kMaxHeldInput = std::size_t{256} << 20;
    // How far past a Cluster that comes before any Tracks the reader looks for them. Beyond it
    // the reader reads on with the tracks it knows.
    static constexpr std::uint64_t kMaxLookAhead = std::uint64_t{64} << 20;

    WebMDemuxer();

    // Appends the bytes (an empty slice is allowed) and walks to the next frame. InputFull,
    // appending nothing, when the unread input would pass kMaxHeldInput. After a stop the bytes
    // are accepted and dropped.
    Status<Error> push_bytes(std::span<const std::uint8_t> bytes);

    // The next frame of a described track; none until more input arrives. Never an error: input
    // the reader cannot decode stops it instead.
    Result<std::optional<MediaPacket>, Error> poll_packet();

    // The described tracks, in track order, with the current TimecodeScale as time base.
    const std::vector<StreamInfo>& streams() const { return streams_; }
    // True once the reader met input it can never decode.
    bool stopped() const { return stopped_; }

    // Every track read, whether its codec is known or not.
    std::span<const WebMTrack> tracks() const { return entries_.tracks(); }
    std::span<const WebMCuePoint> cue_points() const { return index_.cue_points(); }
    std::span<const WebMSeekEntry> seek_entries() const { return index_.seek_entries(); }
    // Nanoseconds per timecode unit: 1,000,000 until the file's Info gives one (0 reads as 1).
    std::uint64_t timecode_scale() const { return timecode_scale_; }

private:
    // An element's ID (4 bytes at most) and its size (8 bytes at most).
    static constexpr std::size_t kMaxElementHeader = 12;

    // The walk as it stood inside the first Cluster while the reader looks ahead for Tracks.
    struct LookAhead {
        ElementWalk resume;
        std::uint64_t mark = 0;  // stream offset the walk resumes at; input from here is held
    };

    // Walks until a frame is ready, more input is needed or the reader stops.
    void advance();
    WalkStep next_step();
    void enter(std::uint32_t element);
    void leave(std::uint32_t element);
    void read_element(const WalkStep& step);
    Bytes take_element(const WalkStep& step);
    void end_look_ahead();
    void drop_undescribed_frames();
    void describe_streams();
    void stop();

    PushBuffer buffer_{kMaxHeldInput};
    ElementWalk walk_{kMaxHeldInput};
    std::optional<LookAhead> look_ahead_;
    bool looked_ahead_ = false;
    bool tracks_read_ = false;  // a Tracks element ended

    std::uint64_t timecode_scale_ = 1'000'000;
    std::int64_t cluster_timecode_ = 0;
    TrackEntries entries_;
    BlockGroup group_;
    CuesAndSeeks index_;
    BlockFrames frames_;  // the block whose frames are handed out next

    std::vector<StreamInfo> streams_;
    bool stopped_ = false;
};

static_assert(PushReader<WebMDemuxer>);

}  // namespace tavrinel::container::webm
