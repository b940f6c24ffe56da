#include "container/isobmff/reader/isobmff_demuxer.hpp"

#include <algorithm>
#include <limits>

#include "container/isobmff/reader/box_walk.hpp"
#include "container/isobmff/reader/movie_reader.hpp"
#include "container/isobmff/reader/reader_limits.hpp"
#include "core/saturating.hpp"

namespace tavrinel::container::isobmff {

namespace {
// Consumed input is dropped once it is this large, or half of what is held.
constexpr std::size_t kCompactAfter = 65536;

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kMaxI64 = std::numeric_limits<std::int64_t>::max();

std::uint32_t stream_id_of(std::uint32_t track_id) { return track_id == 0 ? 0 : track_id - 1; }

// [start, start + size) within [base, base + length): the offset into it.
std::optional<std::size_t> offset_within(std::uint64_t start, std::uint64_t size, std::uint64_t base,
                                         std::uint64_t length) {
    if (start < base || size > kMaxU64 - start || start + size > base + length) return std::nullopt;
    return static_cast<std::size_t>(start - base);
}

}  // namespace

void IsoBmffDemuxer::push_bytes(std::span<const std::uint8_t> data) {
    if (halted_) return;
    input_.insert(input_.end(), data.begin(), data.end());
    walk_top_level();
    if (halted_) return;
    emit_table_samples(saturating_add(base_offset_, std::uint64_t{input_.size()}));
    compact();
    // What compaction leaves is what the reader still needs, but for a consumed prefix below
    // kCompactAfter.
    if (held_bytes() > kMaxHeldInput + kCompactAfter) halt();
}

std::optional<MediaPacket> IsoBmffDemuxer::pop_sample() {
    if (output_.empty()) return std::nullopt;
    MediaPacket packet = std::move(output_.front());
    output_.pop_front();
    return packet;
}

const TrackProtection* IsoBmffDemuxer::protection_for_track_id(std::uint32_t track_id) const {
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        if (tracks_[i].track_id == track_id) return &protections_[i];
    }
    return nullptr;
}

void IsoBmffDemuxer::set_decryption_key(std::span<const std::uint8_t, 16> key) {
    key_.emplace(key);  // destroys, and so wipes, the key it replaces
}

void IsoBmffDemuxer::clear_decryption_key() { key_.reset(); }

void IsoBmffDemuxer::walk_top_level() {
    while (!halted_) {
        if (mdat_left_ > 0) {
            const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(mdat_left_, input_.size() - position_));
            position_ += step;
            mdat_left_ -= step;
            if (mdat_left_ > 0) return;
        }
        const std::span<const std::uint8_t> rest(input_.data() + position_, input_.size() - position_);
        const BoxProbe probe = probe_box(rest);
        if (probe.fit == BoxFit::Truncated && probe.header && probe.header->type == fourcc("mdat") &&
            !tracks_.empty() && pending_.empty()) {
            // Passed over as it arrives: sample-table samples read its bytes in place.
            position_ += rest.size();
            mdat_left_ = probe.header->size - rest.size();
            return;
        }
        if (probe.fit == BoxFit::Malformed ||
            (probe.header && probe.header->size > kMaxHeldInput)) {
            // Samples whose bytes lie before this box still go out, and only those: the header
            // that decided it is all of the box that any chunking could have delivered before.
            const std::uint64_t decided_at = probe.header ? probe.header->header_length : 8;
            emit_table_samples(saturating_add(saturating_add(base_offset_, std::uint64_t{position_}), decided_at));
            halt();
            return;
        }
        if (probe.fit == BoxFit::Truncated) return;  // wait for more input

        const auto size = static_cast<std::size_t>(probe.header->size);
        const auto payload = rest.subspan(probe.header->header_length, size - probe.header->header_length);
        const std::uint64_t box_offset = saturating_add(base_offset_, std::uint64_t{position_});
        const std::uint32_t type = probe.header->type;
        const std::uint64_t box_end = saturating_add(box_offset, std::uint64_t{size});
        if (type == fourcc("moov") && tracks_.empty()) {
            read_moov(payload);
            table_data_from_ = box_end;
        } else if (type == fourcc("moof")) {
            read_moof(payload, box_offset);
        } else if (type == fourcc("mdat")) {
            // Sample-table packets that precede this box's fragment packets come out first,
            // whatever the chunking.
            emit_table_samples(box_end);
            read_mdat(payload, saturating_add(box_offset, probe.header->header_length));
        }
        // Every other box is skipped.
        position_ += size;
    }
}

void IsoBmffDemuxer::read_moov(std::span<const std::uint8_t> payload) {
    std::vector<ParsedTrack> parsed = parse_moov(payload);
    tracks_.clear();
    protections_.clear();
    table_senc_.clear();
    table_queues_.clear();
    fronts_.clear();
    tracks_.reserve(parsed.size());
    protections_.reserve(parsed.size());
    table_queues_.reserve(parsed.size());
    for (std::size_t index = 0; index < parsed.size(); ++index) {
        ParsedTrack& track = parsed[index];
        TableQueue queue;
        queue.samples = std::move(track.samples);
        queue.lowest_offset_from.resize(queue.samples.size());
        std::uint64_t lowest = kMaxU64;
        for (std::size_t i = queue.samples.size(); i-- > 0;) {
            lowest = std::min(lowest, queue.samples[i].file_offset);
            queue.lowest_offset_from[i] = lowest;
        }
        if (!queue.samples.empty()) {
            fronts_.push_back({queue.samples.front().file_offset, static_cast<std::uint32_t>(index)});
        }
        table_queues_.push_back(std::move(queue));
        tracks_.push_back(std::move(track.track));
        protections_.push_back(std::move(track.protection));
        table_senc_.push_back(std::move(track.senc));
    }
    std::make_heap(fronts_.begin(), fronts_.end(), std::greater<>());
    next_fragment_time_.assign(tracks_.size(), 0);
    if (!tracks_.empty()) track_extends_ = parse_track_extends(payload);
}

void IsoBmffDemuxer::read_moof(std::span<const std::uint8_t> payload, std::uint64_t moof_offset) {
    // A 'moof' whose 'mdat' never came is dropped with its samples.
    pending_.clear();
    for (TrackFragment& fragment : parse_moof(payload, moof_offset, track_extends_)) {
        PendingFragment pending;
        if (fragment.has_senc) {
            const TrackProtection* protection = protection_for_track_id(fragment.track_id);
            const std::uint8_t iv_size =
                protection && protection->encryption ? protection->encryption->per_sample_iv_size : 0;
            pending.senc = parse_senc(fragment.senc, iv_size);
        }
        fragment.senc = {};  // a view of the input, which may go before the 'mdat' comes
        pending.fragment = std::move(fragment);
        pending_.push_back(std::move(pending));
    }
}

void IsoBmffDemuxer::read_mdat(std::span<const std::uint8_t> payload, std::uint64_t payload_offset) {
    std::uint64_t cursor = payload_offset;  // where runs without a data offset of their own begin
    for (PendingFragment& pending : pending_) emit_fragment(pending, payload, payload_offset, cursor);
    pending_.clear();
    // Sample-table samples waiting for their bytes find them in input (which is not compacted
    // while any wait); only before the movie is known must a copy be kept.
    if (tracks_.empty()) kept_.push_back({Bytes::copy_of(payload), payload_offset});
}

void IsoBmffDemuxer::emit_fragment(PendingFragment& pending, std::span<const std::uint8_t> mdat,
                                   std::uint64_t mdat_offset, std::uint64_t& cursor) {
    const TrackFragment& fragment = pending.fragment;
    const auto track = std::find_if(tracks_.begin(), tracks_.end(),
                                    [&](const Mp4Track& t) { return t.track_id == fragment.track_id; });
    const auto index = static_cast<std::size_t>(track - tracks_.begin());
    std::int64_t dts = 0;
    if (fragment.base_decode_time) {
        dts = static_cast<std::int64_t>(std::min<std::uint64_t>(*fragment.base_decode_time, kMaxI64));
    } else if (track != tracks_.end()) {
        dts = next_fragment_time_[index];
    }
    const TrackProtection* protection = protection_for_track_id(fragment.track_id);
    std::size_t number = 0;
    for (const FragmentRun& run : fragment.runs) {
        if (run.data_start) cursor = *run.data_start;
        for (const TrunSample& sample : run.samples) {
            const auto at = offset_within(cursor, sample.size, mdat_offset, mdat.size());
            if (at) {
                MediaPacket packet;
                packet.dts = dts;
                packet.pts = saturating_add(dts, std::int64_t{sample.composition_offset});
                packet.duration = sample.duration;
                packet.stream_id = stream_id_of(fragment.track_id);
                packet.keyframe = sample.keyframe;
                const SencEntry* senc = number < pending.senc.size() ? &pending.senc[number] : nullptr;
                emit(mdat.subspan(*at, sample.size), protection, senc, std::move(packet));
            }
            dts = saturating_add(dts, std::int64_t{sample.duration});
            cursor = saturating_add(cursor, std::uint64_t{sample.size});
            ++number;
        }
    }
    if (track != tracks_.end()) next_fragment_time_[index] = dts;
}

void IsoBmffDemuxer::emit(std::span<const std::uint8_t> bytes, const TrackProtection* protection,
                          const SencEntry* senc, MediaPacket packet) {
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    // A sample that stays protected (no key, no usable IV, a failed decryption) is still handed
    // out, marked so that it is never played.
    if (protection != nullptr && !unprotect_sample(copy, *protection, key_ ? &*key_ : nullptr, senc)) {
        packet.discard = true;
    }
    packet.payload = Bytes::adopt(std::move(copy));
    output_.push_back(std::move(packet));
}

std::optional<std::span<const std::uint8_t>> IsoBmffDemuxer::table_sample_bytes(const SampleRef& ref,
                                                                                std::uint64_t frontier) const {
    for (const MdatChunk& chunk : kept_) {
        if (const auto at = offset_within(ref.file_offset, ref.size, chunk.offset, chunk.payload.size())) {
            return chunk.payload.span().subspan(*at, ref.size);
        }
    }
    if (ref.file_offset < table_data_from_ || frontier < base_offset_) return std::nullopt;
    const std::uint64_t usable = std::min<std::uint64_t>(input_.size(), frontier - base_offset_);
    if (const auto at = offset_within(ref.file_offset, ref.size, base_offset_, usable)) {
        return std::span<const std::uint8_t>(input_).subspan(*at, ref.size);
    }
    return std::nullopt;
}

void IsoBmffDemuxer::emit_table_samples(std::uint64_t frontier) {
    if (fronts_.empty()) return;
    while (!fronts_.empty()) {
        const std::uint32_t track_index = fronts_.front().track_index;
        TableQueue& queue = table_queues_[track_index];
        const SampleRef& ref = queue.samples[queue.next];
        const auto bytes = table_sample_bytes(ref, frontier);
        if (!bytes) return;  // until a later push brings them
        MediaPacket packet;
        packet.dts = ref.decode_time;
        packet.pts = saturating_add(ref.decode_time, std::int64_t{ref.composition_offset});
        packet.duration = ref.duration;
        packet.stream_id = tracks_[track_index].stream_id;
        packet.keyframe = ref.keyframe;
        packet.discard = ref.discard;
        const auto& senc = table_senc_[track_index];
        emit(*bytes, &protections_[track_index], ref.number < senc.size() ? &senc[ref.number] : nullptr,
             std::move(packet));
        std::pop_heap(fronts_.begin(), fronts_.end(), std::greater<>());
        if (++queue.next < queue.samples.size()) {
            fronts_.back().file_offset = queue.samples[queue.next].file_offset;
            std::push_heap(fronts_.begin(), fronts_.end(), std::greater<>());
        } else {
            fronts_.pop_back();
            queue = {};
        }
    }
    kept_.clear();
}

std::optional<std::uint64_t> IsoBmffDemuxer::lowest_waiting_offset() const {
    std::optional<std::uint64_t> lowest;
    for (const QueueFront& front : fronts_) {
        const TableQueue& queue = table_queues_[front.track_index];
        const std::uint64_t offset = queue.lowest_offset_from[queue.next];
        if (!lowest || offset < *lowest) lowest = offset;
    }
    return lowest;
}

std::uint64_t IsoBmffDemuxer::held_bytes() const {
    std::uint64_t held = input_.size();
    for (const MdatChunk& chunk : kept_) held += chunk.payload.size();
    return held;
}

void IsoBmffDemuxer::compact() {
    // Consumed bytes that a waiting sample may still need stay.
    // Bytes before the end of the movie are never read from input (only from kept payloads).
    std::size_t drop = position_;
    if (const auto lowest = lowest_waiting_offset()) {
        const std::uint64_t needed = std::max(*lowest, table_data_from_);
        drop = static_cast<std::size_t>(std::min<std::uint64_t>(drop, needed > base_offset_ ? needed - base_offset_ : 0));
    }
    if (drop == 0 || (drop < kCompactAfter && 2 * drop < input_.size())) return;
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(drop));
    base_offset_ += drop;
    position_ -= drop;
}

void IsoBmffDemuxer::halt() {
    halted_ = true;
    table_queues_.clear();
    fronts_.clear();
    mdat_left_ = 0;
    kept_.clear();
    pending_.clear();
    input_.clear();
    input_.shrink_to_fit();
    position_ = 0;
}

}  // namespace tavrinel::container::isobmff
