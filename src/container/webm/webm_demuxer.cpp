#include "container/webm/webm_demuxer.hpp"

#include <algorithm>
#include <utility>

#include "container/webm/ebml_ids.hpp"
#include "container/webm/ebml_reader.hpp"
#include "container/webm/webm_stream_info.hpp"

namespace tavrinel::container::webm {

WebMDemuxer::WebMDemuxer() = default;

Status<WebMDemuxError> WebMDemuxer::push_bytes(std::span<const std::uint8_t> bytes) {
    if (stopped_) return {};
    if (!buffer_.append(bytes)) return Err(WebMDemuxError::input_full());
    advance();
    return {};
}

Result<std::optional<MediaPacket>, WebMDemuxError> WebMDemuxer::poll_packet() {
    if (!frames_.pending()) advance();
    if (!frames_.pending()) return std::optional<MediaPacket>();
    return std::optional(frames_.take(webm_stream_id(frames_.track_number())));
}

void WebMDemuxer::advance() {
    while (!stopped_ && !frames_.pending()) {
        const WalkStep step = next_step();
        switch (step.kind) {
            case WalkStep::Kind::NeedMore:
                // An element reaching past the look-ahead ends it now, as it would once whole.
                if (look_ahead_ && step.end > look_ahead_->mark + kMaxLookAhead) {
                    end_look_ahead();
                    continue;
                }
                return;
            case WalkStep::Kind::Malformed:
                // Looking ahead, the walk goes back and meets it again in file order.
                if (look_ahead_) {
                    end_look_ahead();
                    continue;
                }
                stop();
                return;
            case WalkStep::Kind::Enter: enter(step.id); break;
            case WalkStep::Kind::Leave: leave(step.id); break;
            case WalkStep::Kind::Element: read_element(step); break;
        }
        if (!look_ahead_) {
            buffer_.consume(static_cast<std::size_t>(walk_.position() - buffer_.position()));
        } else if (walk_.position() - look_ahead_->mark > kMaxLookAhead) {
            end_look_ahead();
        }
    }
}

// The walk is shown an element's header first, and its data once all of it is in; a block's data
// is never shown, as it is taken out of the input whole. A view of everything unread would join
// the input's chunks into one at every step, copying each byte again.
WalkStep WebMDemuxer::next_step() {
    const auto offset = static_cast<std::size_t>(walk_.position() - buffer_.position());
    const std::size_t available = buffer_.size() - offset;
    const WalkStep header = walk_.next(buffer_.view(offset, std::min(available, kMaxElementHeader)));
    if (header.kind != WalkStep::Kind::NeedMore || header.end == 0 || header.end > buffer_.end()) return header;
    if (header.id == id::kSimpleBlock || header.id == id::kBlock) return walk_.pass(header);
    return walk_.next(buffer_.view(offset, static_cast<std::size_t>(header.end - walk_.position())));
}

void WebMDemuxer::enter(std::uint32_t element) {
    if (element == id::kTrackEntry) entries_.begin_entry();
    if (look_ahead_) return;
    switch (element) {
        case id::kBlockGroup: group_.begin(); break;
        case id::kCluster:
            cluster_timecode_ = 0;
            // Frames before the first Tracks would be dropped or kept by how far the input had
            // come: look for the Tracks first, holding the input from here.
            if (!tracks_read_ && !looked_ahead_) {
                looked_ahead_ = true;
                look_ahead_ = LookAhead{walk_, walk_.position()};
            }
            break;
        default: index_.enter(element); break;
    }
}

void WebMDemuxer::leave(std::uint32_t element) {
    if (element == id::kTrackEntry && entries_.end_entry()) describe_streams();
    if (element == id::kTracks) {
        tracks_read_ = true;
        if (look_ahead_) end_look_ahead();
        return;
    }
    if (look_ahead_) return;
    if (element == id::kBlockGroup) {
        if (group_.end(frames_)) drop_undescribed_frames();
        return;
    }
    index_.leave(element);
}

void WebMDemuxer::read_element(const WalkStep& step) {
    if (look_ahead_) {
        entries_.read_field(step.id, walk_.top(), step.data);
        return;
    }
    switch (step.id) {
        case id::kSimpleBlock:
            if (frames_.load(take_element(step), cluster_timecode_)) drop_undescribed_frames();
            return;
        case id::kBlock:
            if (group_.active()) group_.read_block(take_element(step), cluster_timecode_);
            return;
        case id::kTimecode:
            if (const auto value = read_unsigned(step.data)) cluster_timecode_ = static_cast<std::int64_t>(*value);
            return;
        case id::kTimecodeScale:
            if (const auto value = read_unsigned(step.data)) {
                timecode_scale_ = std::max<std::uint64_t>(*value, 1);
                describe_streams();
            }
            return;
        default: break;
    }
    entries_.read_field(step.id, walk_.top(), step.data);
    group_.read_field(step.id, step.data);
    index_.read_field(step.id, walk_.top(), step.data);
}

// A block's data as a buffer of its own, taken out of the input; the walk has just passed it.
Bytes WebMDemuxer::take_element(const WalkStep& step) {
    const std::uint64_t data_start = walk_.position() - step.length;
    buffer_.consume(static_cast<std::size_t>(data_start - buffer_.position()));
    return buffer_.take(step.length);
}

void WebMDemuxer::end_look_ahead() {
    walk_ = look_ahead_->resume;
    look_ahead_.reset();
}

void WebMDemuxer::drop_undescribed_frames() {
    const std::uint32_t stream_id = webm_stream_id(frames_.track_number());
    if (std::ranges::none_of(streams_, [&](const StreamInfo& s) { return s.stream_id == stream_id; })) {
        frames_.clear();
    }
}

// The TimecodeScale can arrive after the tracks, so every description follows the current one.
void WebMDemuxer::describe_streams() {
    const TimeBase time_base = webm_time_base(timecode_scale_);
    streams_.clear();
    for (const WebMTrack& track : entries_.tracks()) {
        if (auto info = webm_stream_info(track, time_base)) streams_.push_back(std::move(*info));
    }
}

void WebMDemuxer::stop() {
    stopped_ = true;
    look_ahead_.reset();
    // What is held will never be walked: let it go.
    buffer_.release();
}

}  // namespace tavrinel::container::webm
