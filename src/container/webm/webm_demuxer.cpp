#include "container/webm/webm_demuxer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "container/webm/block_lacing.hpp"
#include "container/webm/ebml_ids.hpp"
#include "container/webm/ebml_reader.hpp"
#include "core/saturating.hpp"

namespace tavrinel::container::webm {

namespace {

// Unconsumed input the reader holds: a non-master element (a block, a CodecPrivate) must fit in
// it whole, header included. Far above any real frame; a larger declared size would otherwise keep
// every later byte buffered while waiting for data that may never come.
constexpr std::uint64_t kMaxHeldInput = std::uint64_t{256} << 20;

// Open master elements at most. Real files nest five deep (Segment/Cluster/BlockGroup, or
// Segment/Tracks/TrackEntry/Video); masters of unknown size nest without costing any data.
constexpr std::size_t kMaxDepth = 64;

// Consumed input is dropped once it is larger than this, or at least half of what is held.
constexpr std::size_t kCompactAfter = 65'535;

// Tracks, cue points and seek entries kept at most; later ones are passed over. Real files carry
// a handful of tracks and a cue point per second or so; the bounds keep a file made of nothing but
// these small elements from growing lists many times its size (the track list is also walked after
// every push to describe the streams).
constexpr std::size_t kMaxTracks = 1024;
constexpr std::size_t kMaxCuePoints = std::size_t{1} << 20;
constexpr std::size_t kMaxSeekEntries = 1024;

// The masters whose children are walked; every other element is read or skipped whole.
bool is_master(std::uint32_t element) {
    switch (element) {
        case id::kSegment: case id::kSeekHead: case id::kSeek: case id::kInfo: case id::kTracks:
        case id::kTrackEntry: case id::kVideo: case id::kAudio: case id::kCluster:
        case id::kBlockGroup: case id::kCues: case id::kCuePoint: case id::kCueTrackPositions:
            return true;
        default: return false;
    }
}

// Top-level elements whose arrival ends a Cluster of unknown size.
bool ends_open_cluster(std::uint32_t element) {
    return element == id::kSeekHead || element == id::kInfo || element == id::kTracks ||
           element == id::kCluster || element == id::kCues;
}

// A big-endian unsigned integer of 0 to 8 bytes; none when longer.
std::optional<std::uint64_t> read_unsigned(std::span<const std::uint8_t> data) {
    if (data.size() > 8) return std::nullopt;
    std::uint64_t value = 0;
    for (const std::uint8_t byte : data) value = (value << 8) | byte;
    return value;
}

// A big-endian IEEE-754 double of 8 bytes or float of 4; none for other sizes.
std::optional<double> read_float(std::span<const std::uint8_t> data) {
    if (data.size() == 8) return std::bit_cast<double>(*read_unsigned(data));
    if (data.size() == 4) {
        return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(*read_unsigned(data))));
    }
    return std::nullopt;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::span<const std::uint8_t> text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint8_t lead = text[i];
        std::size_t extra = 0;
        std::uint8_t low = 0x80, high = 0xBF;  // the range of the byte after the lead
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (text.size() - i <= extra) return false;
        if (text[i + 1] < low || text[i + 1] > high) return false;
        for (std::size_t k = 2; k <= extra; ++k) {
            if ((text[i + k] & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

// The length a VINT's first byte announces; 0 for the byte 00.
std::size_t vint_length(std::uint8_t first) { return first == 0 ? 0 : static_cast<std::size_t>(std::countl_zero(first)) + 1; }

// How many more bytes the element at the start of `rest` needs before the walk takes it whole
// (its header; for a non-master its data too); 0 when the walk can take it now or never will.
std::size_t bytes_wanted(std::span<const std::uint8_t> rest) {
    if (rest.empty()) return 1;
    const std::size_t id_length = vint_length(rest[0]);
    if (id_length == 0 || id_length > 4) return 0;
    if (rest.size() <= id_length) return id_length + 1 - rest.size();
    const std::size_t header = id_length + vint_length(rest[id_length]);
    if (header == id_length) return 0;
    if (rest.size() < header) return header - rest.size();
    const auto element = read_element_id(rest);
    const auto size = read_vint(rest.subspan(id_length));
    if (!element || !size || is_master(element->id) || size->unknown || size->value > kMaxHeldInput - header) {
        return 0;
    }
    const std::uint64_t total = header + size->value;
    return total > rest.size() ? static_cast<std::size_t>(total - rest.size()) : 0;
}

struct OpenElement {
    std::uint32_t id = 0;
    bool end_known = false;
    std::uint64_t end = 0;  // stream offset just past the element
};

struct TrackEntryFields {
    std::optional<std::uint64_t> number;
    std::optional<std::uint8_t> type;
    std::optional<std::string> codec_id;
    std::optional<Bytes> codec_private;
    std::uint32_t pixel_width = 0;
    std::uint32_t pixel_height = 0;
    std::optional<double> sampling_frequency;
    std::optional<std::uint32_t> channels;
};

struct BlockGroupFields {
    std::optional<std::uint64_t> duration;
    std::optional<ParsedBlock> block;
    bool reference_seen = false;
};

struct CuePointFields {
    std::optional<std::uint64_t> time;
    std::optional<std::uint64_t> cluster_position;
};

struct SeekFields {
    std::optional<std::uint32_t> id;
    std::optional<std::uint64_t> position;
};

}  // namespace

struct WebMDemuxer::State {
    void push(std::span<const std::uint8_t> data);

    // Completes the element the held input ends in with the first pushed bytes it needs, and
    // walks it; answers the pushed bytes not taken (none while input stays held).
    std::span<const std::uint8_t> finish_held(std::span<const std::uint8_t> data);
    // When the held input is exactly one whole SimpleBlock of one frame, queues that frame with
    // the held buffer as its own (a block split over pushes is then copied once, not twice).
    bool take_held_frame();
    // Walks the elements in `bytes`, which start at the walk position, until the bytes run out
    // or the reader stops.
    void walk(std::span<const std::uint8_t> bytes);
    void close_finished();
    // Pushes a master (running its start action); false when the stack is full.
    bool enter(std::uint32_t element, std::optional<std::uint64_t> end);
    void leave();
    void read_leaf(std::uint32_t element, std::span<const std::uint8_t> data);
    void read_track_field(std::uint32_t element, std::span<const std::uint8_t> data);
    void read_block_group_field(std::uint32_t element, std::span<const std::uint8_t> data);
    void queue_simple_block(std::span<const std::uint8_t> data);
    void end_block_group();
    void end_track_entry();
    void compact();
    void stop();

    std::uint32_t top() const { return depth == 0 ? 0 : open[depth - 1].id; }
    // Of the held input, where the walk is and what it has not consumed.
    std::size_t position() const { return static_cast<std::size_t>(walked - input_offset); }
    std::size_t held() const { return input.size() - position(); }

    // Pushed bytes are walked where they lie; only the unfinished element at their end (and
    // consumed bytes not yet dropped) is held here until the next push completes it.
    std::vector<std::uint8_t> input;
    std::uint64_t input_offset = 0;  // stream offset of input[0]
    std::uint64_t walked = 0;        // stream offset of the next element header
    std::array<OpenElement, kMaxDepth> open{};
    std::size_t depth = 0;

    std::uint64_t timecode_scale = 1'000'000;
    std::uint64_t cluster_timecode = 0;  // as read; used as signed
    std::optional<TrackEntryFields> track_entry;
    std::optional<BlockGroupFields> block_group;
    std::optional<CuePointFields> cue_point;
    std::optional<SeekFields> seek;
    std::vector<LaceFrame> lace_frames;  // kept across blocks so splitting one allocates nothing

    std::vector<WebMTrack> tracks;
    std::vector<WebMCuePoint> cues;
    std::vector<WebMSeekEntry> seeks;
    std::deque<WebMPacket> queue;
    bool stopped = false;
};

void WebMDemuxer::State::push(std::span<const std::uint8_t> data) {
    // After a stop nothing is parsed again, so nothing is kept.
    if (stopped) return;
    data = finish_held(data);
    if (!stopped && !data.empty()) {
        const std::uint64_t start = walked;
        walk(data);
        if (!stopped) {
            input.assign(data.begin() + static_cast<std::ptrdiff_t>(walked - start), data.end());
            input_offset = walked;
        }
    }
    if (!stopped && held() > kMaxHeldInput) stop();
    compact();
}

std::span<const std::uint8_t> WebMDemuxer::State::finish_held(std::span<const std::uint8_t> data) {
    while (!stopped && held() != 0 && !data.empty()) {
        const std::size_t wanted = std::max<std::size_t>(1, bytes_wanted(std::span(input).subspan(position())));
        const std::size_t take = std::min(wanted, data.size());
        // The bytes that complete the element are all present: room for exactly them.
        if (take == wanted) input.reserve(input.size() + take);
        input.insert(input.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
        data = data.subspan(take);
        if (!take_held_frame()) walk(std::span(input).subspan(position()));
    }
    if (!stopped && held() == 0) {
        input.clear();  // keeps its capacity for the next tail
        input_offset = walked;
    }
    return data;
}

bool WebMDemuxer::State::take_held_frame() {
    if (position() != 0 || bytes_wanted(input) != 0) return false;
    const auto element = read_element_id(input);
    if (!element || element->id != id::kSimpleBlock) return false;
    const auto size = read_vint(std::span(input).subspan(element->length));
    if (!size || size->unknown) return false;
    const std::size_t header = element->length + size->length;
    if (header + size->value != input.size()) return false;
    const auto block = std::span(input).subspan(header);
    const auto layout = read_block_layout(block, lace_frames);
    if (!layout || lace_frames.size() != 1) return false;

    close_finished();
    const LaceFrame frame = lace_frames.front();
    const std::int64_t timecode =
        block_timecode(static_cast<std::int64_t>(cluster_timecode), layout->relative_timecode);
    walked += input.size();
    Bytes payload = Bytes::adopt(std::move(input)).slice(header + frame.offset, frame.size);
    queue.push_back({std::nullopt, std::move(payload), layout->track_number, timecode, (layout->flags & 0x80) != 0});
    input = {};
    input_offset = walked;
    close_finished();  // as the walk does after every element
    return true;
}

void WebMDemuxer::State::walk(std::span<const std::uint8_t> bytes) {
    const std::uint64_t base = walked;
    while (!stopped) {
        close_finished();
        const std::span<const std::uint8_t> rest = bytes.subspan(static_cast<std::size_t>(walked - base));
        if (rest.empty()) return;

        const auto element = read_element_id(rest);
        if (!element) {
            if (element.error().kind() != EbmlError::Kind::TruncatedVint) stop();
            return;
        }
        if (ends_open_cluster(element->id)) {
            while (depth > 0 && top() == id::kCluster && !open[depth - 1].end_known) leave();
            // What the Cluster covered may have ended under it; it closes now, not only when a
            // later push finds this header whole, so the chunking never decides the order.
            close_finished();
        }
        const auto size = read_vint(rest.subspan(element->length));
        if (!size) {
            if (size.error().kind() != EbmlError::Kind::TruncatedVint) stop();
            return;
        }
        const std::size_t header = element->length + size->length;
        const std::uint64_t data_start = walked + header;

        if (is_master(element->id)) {
            const auto end = size->unknown ? std::nullopt
                                           : std::optional(saturating_add(data_start, size->value));
            if (!enter(element->id, end)) return;
            walked += header;
            continue;
        }
        // A non-master is read whole: it must have a size, and one the reader will hold.
        if (size->unknown || size->value > kMaxHeldInput - header) {
            stop();
            return;
        }
        const auto length = static_cast<std::size_t>(size->value);
        if (rest.size() - header < length) return;  // wait for its data
        read_leaf(element->id, rest.subspan(header, length));
        walked += header + length;
    }
}

void WebMDemuxer::State::close_finished() {
    while (depth > 0 && open[depth - 1].end_known && open[depth - 1].end <= walked) leave();
}

bool WebMDemuxer::State::enter(std::uint32_t element, std::optional<std::uint64_t> end) {
    if (depth == kMaxDepth) {
        stop();
        return false;
    }
    switch (element) {
        case id::kTrackEntry: track_entry.emplace(); break;
        case id::kBlockGroup: block_group.emplace(); break;
        case id::kCuePoint: cue_point.emplace(); break;
        case id::kSeek: seek.emplace(); break;
        case id::kCluster: cluster_timecode = 0; break;
        default: break;
    }
    open[depth++] = {element, end.has_value(), end.value_or(0)};
    return true;
}

void WebMDemuxer::State::leave() {
    const std::uint32_t element = open[--depth].id;
    switch (element) {
        case id::kBlockGroup: end_block_group(); break;
        case id::kTrackEntry: end_track_entry(); break;
        case id::kCuePoint:
            if (cue_point && cue_point->time && cue_point->cluster_position && cues.size() < kMaxCuePoints) {
                cues.push_back({*cue_point->time, *cue_point->cluster_position});
            }
            cue_point.reset();
            break;
        case id::kSeek:
            if (seek && seek->id && seek->position && seeks.size() < kMaxSeekEntries) seeks.push_back({*seek->position, *seek->id});
            seek.reset();
            break;
        default: break;
    }
}

void WebMDemuxer::State::read_leaf(std::uint32_t element, std::span<const std::uint8_t> data) {
    switch (element) {
        case id::kSimpleBlock: queue_simple_block(data); return;
        case id::kTimecode:
            if (const auto value = read_unsigned(data)) cluster_timecode = *value;
            return;
        case id::kTimecodeScale:
            if (const auto value = read_unsigned(data)) timecode_scale = *value == 0 ? 1 : *value;
            return;
        case id::kSeekId:
            if (top() == id::kSeek && seek) {
                if (const auto value = read_unsigned(data)) seek->id = static_cast<std::uint32_t>(*value);
            }
            return;
        case id::kSeekPosition:
            if (top() == id::kSeek && seek) seek->position = read_unsigned(data);
            return;
        case id::kCueTime:
            if (top() == id::kCuePoint && cue_point) cue_point->time = read_unsigned(data);
            return;
        case id::kCueClusterPosition:
            if (top() == id::kCueTrackPositions && cue_point) cue_point->cluster_position = read_unsigned(data);
            return;
        default: break;
    }
    if (track_entry) read_track_field(element, data);
    if (block_group) read_block_group_field(element, data);
    // Every other element is skipped.
}

void WebMDemuxer::State::read_track_field(std::uint32_t element, std::span<const std::uint8_t> data) {
    TrackEntryFields& entry = *track_entry;
    const auto value = read_unsigned(data);  // for the integer fields
    switch (element) {
        case id::kTrackNumber:
            if (value) entry.number = *value;
            break;
        case id::kTrackType:
            if (value) entry.type = static_cast<std::uint8_t>(*value);
            break;
        case id::kCodecId:
            if (valid_utf8(data)) {
                entry.codec_id.emplace(data.begin(), data.end());
            } else {
                entry.codec_id.reset();
            }
            break;
        case id::kCodecPrivate: entry.codec_private = Bytes::copy_of(data); break;
        case id::kPixelWidth:
            if (top() == id::kVideo && value) entry.pixel_width = static_cast<std::uint32_t>(*value);
            break;
        case id::kPixelHeight:
            if (top() == id::kVideo && value) entry.pixel_height = static_cast<std::uint32_t>(*value);
            break;
        case id::kSamplingFrequency:
            if (top() == id::kAudio) {
                if (const auto frequency = read_float(data)) entry.sampling_frequency = *frequency;
            }
            break;
        case id::kChannels:
            if (top() == id::kAudio && value) entry.channels = static_cast<std::uint32_t>(*value);
            break;
        default: break;
    }
}

void WebMDemuxer::State::read_block_group_field(std::uint32_t element, std::span<const std::uint8_t> data) {
    BlockGroupFields& group = *block_group;
    switch (element) {
        case id::kBlock:
            // A block that cannot be split leaves the pending one as it was.
            if (auto block = parse_block_lacing(data, static_cast<std::int64_t>(cluster_timecode))) {
                group.block = std::move(*block);
            }
            break;
        case id::kBlockDuration: group.duration = read_unsigned(data); break;
        case id::kReferenceBlock: group.reference_seen = true; break;
        default: break;
    }
}

void WebMDemuxer::State::queue_simple_block(std::span<const std::uint8_t> data) {
    const auto header = read_block_layout(data, lace_frames);
    if (!header) return;  // a block that cannot be split is dropped
    const std::int64_t timecode =
        block_timecode(static_cast<std::int64_t>(cluster_timecode), header->relative_timecode);
    const bool keyframe = (header->flags & 0x80) != 0;
    for (const LaceFrame& frame : lace_frames) {
        queue.push_back({std::nullopt, Bytes::copy_of(data.subspan(frame.offset, frame.size)),
                         header->track_number, timecode, keyframe});
    }
}

void WebMDemuxer::State::end_block_group() {
    if (block_group && block_group->block) {
        ParsedBlock& block = *block_group->block;
        for (Bytes& frame : block.frames) {
            queue.push_back({block_group->duration, std::move(frame), block.track_number, block.timecode,
                             !block_group->reference_seen});
        }
    }
    block_group.reset();
}

void WebMDemuxer::State::end_track_entry() {
    if (track_entry && track_entry->number && track_entry->codec_id && tracks.size() < kMaxTracks) {
        TrackEntryFields& entry = *track_entry;
        WebMTrack track;
        track.track_number = *entry.number;
        track.track_type = entry.type.value_or(0);
        track.codec_id = std::move(*entry.codec_id);
        track.codec_private = std::move(entry.codec_private);
        track.pixel_width = entry.pixel_width;
        track.pixel_height = entry.pixel_height;
        track.sampling_frequency = entry.sampling_frequency.value_or(8000.0);
        track.channels = entry.channels.value_or(1);
        tracks.push_back(std::move(track));
    }
    track_entry.reset();
}

void WebMDemuxer::State::compact() {
    const std::size_t consumed = position();
    if (consumed == 0) return;
    if (consumed <= kCompactAfter && input.size() > 2 * consumed) return;
    input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(consumed));
    input_offset = walked;
}

void WebMDemuxer::State::stop() {
    stopped = true;
    // What is held will never be parsed: let it go.
    std::vector<std::uint8_t>().swap(input);
    input_offset = walked;
}

WebMDemuxer::WebMDemuxer() : state_(std::make_unique<State>()) {}
WebMDemuxer::~WebMDemuxer() = default;
WebMDemuxer::WebMDemuxer(WebMDemuxer&&) noexcept = default;
WebMDemuxer& WebMDemuxer::operator=(WebMDemuxer&&) noexcept = default;

void WebMDemuxer::push_bytes(std::span<const std::uint8_t> data) { state_->push(data); }

std::optional<WebMPacket> WebMDemuxer::pop_packet() {
    if (state_->queue.empty()) return std::nullopt;
    WebMPacket packet = std::move(state_->queue.front());
    state_->queue.pop_front();
    return packet;
}

std::span<const WebMTrack> WebMDemuxer::tracks() const { return state_->tracks; }
std::span<const WebMCuePoint> WebMDemuxer::cue_points() const { return state_->cues; }
std::span<const WebMSeekEntry> WebMDemuxer::seek_entries() const { return state_->seeks; }
std::uint64_t WebMDemuxer::timecode_scale() const { return state_->timecode_scale; }
bool WebMDemuxer::stopped() const { return state_->stopped; }

}  // namespace tavrinel::container::webm
