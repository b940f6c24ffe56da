#pragma once
// The live WebM writer: the header once (EBML header, a Segment of unknown size, Info, Tracks),
// then whole Clusters of SimpleBlocks, each written with its known size when it closes. Nothing
// is ever rewritten, so the bytes can be sent or stored as they come. Timecodes are taken in
// units of the timecode scale; the caller converts.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "container/webm/webm_mux_error.hpp"
#include "container/webm/webm_track.hpp"
#include "core/bytes.hpp"
#include "core/result.hpp"

namespace tavrinel::container::webm {

class WebMMuxer {
public:
    static constexpr std::uint64_t kDefaultTimecodeScale = 1'000'000;  // nanoseconds: 1 ms
    static constexpr std::size_t kDefaultBlocksPerCluster = 32;
    static constexpr std::size_t kMaxLacedFrames = 256;

    WebMMuxer() : WebMMuxer(kDefaultTimecodeScale, kDefaultBlocksPerCluster) {}
    // 0 for either counts as 1.
    WebMMuxer(std::uint64_t timecode_scale, std::size_t blocks_per_cluster);

    // TrackNumberZero, DuplicateTrackNumber; a refused track is dropped. Tracks added after
    // begin take frames but are never described.
    Status<WebMMuxError> add_track(WebMTrack track);

    // Writes the header, after every add_track; a second call writes nothing.
    void begin();

    // UnregisteredTrackNumber, or TimecodeOutOfRange for a timecode below -32768; nothing changes
    // on a refusal. A frame before 0 opens or joins a Cluster at timecode 0 (Cluster timecodes are
    // unsigned) and keeps its exact time as a negative relative timecode.
    Status<WebMMuxError> push_frame(std::uint64_t track_number, std::int64_t timecode,
                                    bool keyframe, std::span<const std::uint8_t> data);

    // Several frames in one EBML-laced SimpleBlock (one frame: a plain one). EmptyLace and
    // TooManyLacedFrames before the track lookup, then as push_frame.
    Status<WebMMuxError> push_laced_frames(
        std::uint64_t track_number, std::int64_t timecode, bool keyframe,
        const std::vector<std::span<const std::uint8_t>>& frames);

    // Writes the open Cluster to the output and closes it.
    void flush_cluster();

    // Appends the output not yet handed out; returns how many bytes.
    std::size_t poll_bytes(std::vector<std::uint8_t>& out);

    const std::vector<WebMTrack>& tracks() const { return tracks_; }

private:
    // Beyond this the drained output buffer is emptied, so it does not grow with the stream.
    static constexpr std::size_t kOutputKeep = 65'535;

    bool has_track(std::uint64_t track_number) const;
    // Closes the open Cluster when the frame cannot join it, and opens one at `timecode`, or at 0
    // for a frame before 0.
    void choose_cluster(std::int64_t timecode);
    // A SimpleBlock's ID, size and body up to its frames (lacing head included).
    std::vector<std::uint8_t> block_head(std::uint64_t track_number, std::int64_t timecode,
                                         std::uint8_t flags, std::span<const std::uint8_t> lacing,
                                         std::size_t frames_size) const;

    std::vector<WebMTrack> tracks_;
    bool begun_ = false;
    std::uint64_t timecode_scale_;
    std::size_t blocks_per_cluster_;
    bool cluster_open_ = false;
    std::int64_t cluster_timecode_ = 0;  // never below 0
    std::size_t cluster_blocks_ = 0;
    std::vector<std::uint8_t> cluster_body_;
    std::vector<std::uint8_t> output_;
    std::size_t drained_ = 0;
};

}  // namespace tavrinel::container::webm
