/*
 * Writes a WebM stream that can be sent while it is made: a header, a Segment of unknown size,
 * then Clusters of SimpleBlocks. Tracks are registered first, begin writes what comes before the
 * Clusters, and the push calls add blocks to cluster_body_. choose_cluster decides whether a frame
 * still fits the open Cluster; flush_cluster moves a finished one to output_, which poll_bytes
 * drains. A frame therefore reaches poll_bytes only once its Cluster is flushed, and the last
 * Cluster needs a flush_cluster call of its own.
 */
#include "container/webm/webm_muxer.hpp"

#include <algorithm>

#include "container/webm/ebml_ids.hpp"
#include "container/webm/ebml_writer.hpp"

namespace tavrinel::container::webm {

namespace {

constexpr std::uint8_t kKeyframeFlag = 0x80;
// The earliest timecode a block can carry: a relative timecode of -32768 in a Cluster at 0.
constexpr std::int64_t kEarliestTimecode = -32768;
constexpr std::uint8_t kEbmlLacing = 0x06;

ByteVector track_entry(const WebMTrack& track) {
    ByteVector body;
    write_uint_element(body, id::kTrackNumber, track.track_number);
    write_uint_element(body, id::kTrackType, track.track_type);
    write_string_element(body, id::kCodecId, track.codec_id);
    if (track.codec_private) write_bytes_element(body, id::kCodecPrivate, track.codec_private->span());
    ByteVector sub;
    if (track.track_type == kTrackTypeVideo) {
        write_uint_element(sub, id::kPixelWidth, track.pixel_width);
        write_uint_element(sub, id::kPixelHeight, track.pixel_height);
        write_master_element(body, id::kVideo, sub);
    } else {
        write_float_element(sub, id::kSamplingFrequency, track.sampling_frequency);
        write_uint_element(sub, id::kChannels, track.channels);
        write_master_element(body, id::kAudio, sub);
    }
    return body;
}

}  // namespace

// Zero counts as 1 for both arguments; a TimecodeScale of 0 would put every frame at time 0.
WebMMuxer::WebMMuxer(std::uint64_t timecode_scale, std::size_t blocks_per_cluster)
    : timecode_scale_(std::max<std::uint64_t>(timecode_scale, 1)),
      blocks_per_cluster_(std::max<std::size_t>(blocks_per_cluster, 1)) {
    output_.reserve(4096);
}

Status<WebMMuxError> WebMMuxer::add_track(WebMTrack track) {
    if (track.track_number == 0) return Err(WebMMuxError::track_number_zero());
    if (has_track(track.track_number)) {
        return Err(WebMMuxError::duplicate_track_number(track.track_number));
    }
    tracks_.push_back(std::move(track));
    return {};
}

// Calls after the first return at once, so the header is written once, with the tracks registered
// by then.
void WebMMuxer::begin() {
    if (begun_) return;
    begun_ = true;
    ByteVector header;
    write_uint_element(header, id::kEbmlVersion, 1);
    write_uint_element(header, id::kEbmlReadVersion, 1);
    write_uint_element(header, id::kEbmlMaxIdLength, 4);
    write_uint_element(header, id::kEbmlMaxSizeLength, 8);
    write_string_element(header, id::kDocType, "webm");
    // Version 2 is the first with SimpleBlock, the block form block_head writes.
    write_uint_element(header, id::kDocTypeVersion, 2);
    write_uint_element(header, id::kDocTypeReadVersion, 2);
    write_master_element(output_, id::kEbml, header);

    write_element_id(output_, id::kSegment);
    // The length is not known while frames still come, and bytes already polled cannot be changed
    // afterwards.
    write_unknown_size(output_, 4);

    ByteVector info;
    write_uint_element(info, id::kTimecodeScale, timecode_scale_);
    write_master_element(output_, id::kInfo, info);

    if (tracks_.empty()) return;
    ByteVector tracks;
    for (const WebMTrack& track : tracks_)
        write_master_element(tracks, id::kTrackEntry, track_entry(track));
    write_master_element(output_, id::kTracks, tracks);
}

bool WebMMuxer::has_track(std::uint64_t track_number) const {
    return std::ranges::any_of(tracks_,
                               [&](const WebMTrack& t) { return t.track_number == track_number; });
}

// Keeps the open Cluster while it has room for another block and the frame's offset from it fits
// 16 signed bits. With a Cluster at 0, timecode 32767 stays, while 32768 opens a new Cluster at
// 32768 with offset 0.
void WebMMuxer::choose_cluster(std::int64_t timecode) {
    if (cluster_open_ && cluster_blocks_ < blocks_per_cluster_) {
        // The Cluster timecode is at least 0 and the frame's at least -32768: no wrap.
        const std::int64_t relative = timecode - cluster_timecode_;
        if (relative >= -32768 && relative <= 32767) return;
    }
    flush_cluster();
    cluster_open_ = true;
    // The Cluster's timecode is written unsigned, so a frame at -5 gets a Cluster at 0 and an
    // offset of -5.
    cluster_timecode_ = std::max<std::int64_t>(timecode, 0);
}

// Returns all that precedes the frame bytes. The caller must append exactly frames_size bytes
// after it, as the element size already counts them, and must have called choose_cluster for this
// timecode first, as the offset is taken from cluster_timecode_.
ByteVector WebMMuxer::block_head(std::uint64_t track_number, std::int64_t timecode,
                                 std::uint8_t flags, std::span<const std::uint8_t> lacing,
                                 std::size_t frames_size) const {
    ByteVector body_head;
    write_ebml_size(body_head, track_number);
    // Within -32768 to 32767 by the Cluster choice: the two's complement 16-bit form.
    const auto relative = static_cast<std::uint16_t>(timecode - cluster_timecode_);
    // High byte first: an offset of -2 becomes 0xFFFE, written FF FE.
    body_head.push_back(static_cast<std::uint8_t>(relative >> 8));
    body_head.push_back(static_cast<std::uint8_t>(relative));
    body_head.push_back(flags);
    body_head.insert(body_head.end(), lacing.begin(), lacing.end());
    ByteVector head;
    write_element_id(head, id::kSimpleBlock);
    write_ebml_size(head, body_head.size() + frames_size);
    head.insert(head.end(), body_head.begin(), body_head.end());
    return head;
}

Status<WebMMuxError> WebMMuxer::push_frame(std::uint64_t track_number, std::int64_t timecode,
                                           bool keyframe, std::span<const std::uint8_t> data) {
    if (!has_track(track_number)) return Err(WebMMuxError::unregistered_track_number(track_number));
    if (timecode < kEarliestTimecode) return Err(WebMMuxError::timecode_out_of_range());
    // Comes after both checks because it may flush the open Cluster, which a refused frame must
    // not cause.
    choose_cluster(timecode);
    const ByteVector head =
        block_head(track_number, timecode, keyframe ? kKeyframeFlag : 0, {}, data.size());
    cluster_body_.insert(cluster_body_.end(), head.begin(), head.end());
    cluster_body_.insert(cluster_body_.end(), data.begin(), data.end());
    ++cluster_blocks_;
    return {};
}

Status<WebMMuxError> WebMMuxer::push_laced_frames(
    std::uint64_t track_number, std::int64_t timecode, bool keyframe,
    const std::vector<std::span<const std::uint8_t>>& frames) {
    if (frames.empty()) return Err(WebMMuxError::empty_lace());
    if (frames.size() > kMaxLacedFrames)
        return Err(WebMMuxError::too_many_laced_frames(frames.size()));
    // A single frame goes out without lacing, so the size code below can count on at least two.
    if (frames.size() == 1) return push_frame(track_number, timecode, keyframe, frames.front());
    if (!has_track(track_number)) return Err(WebMMuxError::unregistered_track_number(track_number));
    if (timecode < kEarliestTimecode) return Err(WebMMuxError::timecode_out_of_range());
    choose_cluster(timecode);

    ByteVector lacing;
    // The count is stored less one, so 256 frames fit the byte as 255. The first size follows in
    // full, then each middle one as its difference from the one before. The last is left out, as a
    // reader gets it from the block's size: sizes 100, 120 and 90 give 2, 100, +20.
    lacing.push_back(static_cast<std::uint8_t>(frames.size() - 1));
    write_ebml_size(lacing, frames.front().size());
    for (std::size_t k = 1; k + 1 < frames.size(); ++k) {
        write_signed_vint(lacing, static_cast<std::int64_t>(frames[k].size()) -
                                      static_cast<std::int64_t>(frames[k - 1].size()));
    }
    std::size_t payload = 0;
    for (const auto& frame : frames) payload += frame.size();
    const std::uint8_t flags =
        static_cast<std::uint8_t>((keyframe ? kKeyframeFlag : 0) | kEbmlLacing);
    const ByteVector head = block_head(track_number, timecode, flags, lacing, payload);
    cluster_body_.insert(cluster_body_.end(), head.begin(), head.end());
    for (const auto& frame : frames)
        cluster_body_.insert(cluster_body_.end(), frame.begin(), frame.end());
    // A lace counts as one block towards blocks_per_cluster_, however many frames it holds.
    ++cluster_blocks_;
    return {};
}

void WebMMuxer::flush_cluster() {
    // A Cluster without blocks writes nothing. Holding the whole body back until now is what lets
    // the Cluster carry its exact size.
    if (cluster_open_ && !cluster_body_.empty()) {
        ByteVector timecode;
        write_uint_element(timecode, id::kTimecode, static_cast<std::uint64_t>(cluster_timecode_));
        write_element_id(output_, id::kCluster);
        write_ebml_size(output_, timecode.size() + cluster_body_.size());
        output_.insert(output_.end(), timecode.begin(), timecode.end());
        output_.insert(output_.end(), cluster_body_.begin(), cluster_body_.end());
    }
    cluster_body_.clear();
    // The next frame opens a new Cluster even if it would have fitted this one.
    cluster_open_ = false;
    cluster_blocks_ = 0;
}

std::size_t WebMMuxer::poll_bytes(std::vector<std::uint8_t>& out) {
    if (drained_ >= output_.size()) return 0;
    const std::size_t count = output_.size() - drained_;
    out.insert(out.end(), output_.begin() + static_cast<std::ptrdiff_t>(drained_), output_.end());
    drained_ = output_.size();
    // Bytes already handed out stay in output_ until it outgrows kOutputKeep. drained_ must go
    // back to 0 with the clearing, or new output up to the old offset would be taken as already
    // polled.
    if (output_.size() > kOutputKeep) {
        output_.clear();
        drained_ = 0;
    }
    return count;
}

}  // namespace tavrinel::container::webm
