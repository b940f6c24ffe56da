#include "container/isobmff/reader/isobmff_demuxer.hpp"

#include <algorithm>
#include <functional>
#include <limits>

#include "container/isobmff/reader/box_walk.hpp"
#include "container/isobmff/reader/movie_reader.hpp"
#include "container/isobmff/reader/reader_limits.hpp"
#include "core/saturating.hpp"

namespace tavrinel::container::isobmff {

namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kMaxI64 = std::numeric_limits<std::int64_t>::max();

// A top-level box header needs at most this many bytes.
constexpr std::size_t kLargeHeader = 16;

// [start, start + size) within the range: true when it lies wholly inside.
bool lies_within(std::uint64_t start, std::uint64_t size, std::uint64_t from, std::uint64_t to) {
    return start >= from && size <= kMaxU64 - start && start + size <= to;
}

// Samples of a protected track are copied to be decrypted only when there is something to do.
bool decrypts(const TrackProtection& protection) {
    return protection.protected_entry && protection.encryption && protection.encryption->is_protected;
}

}  // namespace

IsoBmffDemuxer::IsoBmffDemuxer() : input_(static_cast<std::size_t>(kMaxHeldInput)) {}

Status<IsoBmffDemuxer::Error> IsoBmffDemuxer::push_bytes(std::span<const std::uint8_t> data) {
    if (stopped_ || stop_at_) return {};
    if (!input_.append(data)) {
        advance();
        if (!input_.append(data)) {
            if (!output_.empty()) return Err(Error::InputFull);
            // Everything held is still needed and nothing can go out: it never will.
            stop_walk(input_.end(), Error::TooLarge);
            advance();
            return {};
        }
    }
    advance();
    return {};
}

Result<std::optional<MediaPacket>, IsoBmffDemuxer::Error> IsoBmffDemuxer::poll_packet() {
    if (output_.empty()) advance();
    if (!output_.empty()) {
        MediaPacket packet = std::move(output_.front());
        output_.pop_front();
        return std::optional<MediaPacket>(std::move(packet));
    }
    if (stopped_ && failure_ && !failure_reported_) {
        failure_reported_ = true;
        return Err(*failure_);
    }
    return std::optional<MediaPacket>();
}

const TrackProtection* IsoBmffDemuxer::protection_for_track_id(std::uint32_t track_id) const {
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        if (tracks_[i].track_id == track_id) return &protections_[i];
    }
    return nullptr;
}

void IsoBmffDemuxer::set_decryption_key(std::span<const std::uint8_t, 16> key) {
    const std::uint64_t from = input_.end();
    if (keys_.empty() || keys_.back().from != from) keys_.emplace_back().from = from;
    keys_.back().key.emplace(key);  // destroys, and so wipes, a key it replaces
}

void IsoBmffDemuxer::clear_decryption_key() {
    const std::uint64_t from = input_.end();
    if (keys_.empty() || keys_.back().from != from) keys_.emplace_back().from = from;
    keys_.back().key.reset();
}

bool IsoBmffDemuxer::has_decryption_key() const { return !keys_.empty() && keys_.back().key.has_value(); }

const DecryptionKey* IsoBmffDemuxer::key_for(std::uint64_t ready) const {
    for (auto change = keys_.rbegin(); change != keys_.rend(); ++change) {
        if (change->from < ready) return change->key ? &*change->key : nullptr;
    }
    return nullptr;
}

// Reads on until the queue is full or more input is needed: fragment samples of the 'mdat' being
// handed out first, then the next top-level box, then sample-table samples whose bytes are held.
void IsoBmffDemuxer::advance() {
    while (!stopped_ && output_.size() < kMaxQueuedPackets) {
        if (fragment_output_) {
            if (!emit_fragment_sample()) fragment_output_.reset();
            continue;
        }
        if (step_walk()) continue;
        const std::uint64_t frontier = stop_at_ ? std::min(*stop_at_, input_.end()) : input_.end();
        if (!emit_table_sample(frontier)) break;
    }
    if (!stopped_ && failure_ && finished()) stop();
    drop_unneeded_input();
    if (!stopped_ && !stop_at_ && !fragment_output_) expect_table_samples();
}

// One step of the top-level walk; false when it needs more input or has ended.
bool IsoBmffDemuxer::step_walk() {
    if (stop_at_) return false;
    const std::uint64_t end = input_.end();
    if (walk_at_ < mdat_end_) {
        if (end <= walk_at_) return false;
        walk_at_ = std::min(mdat_end_, end);
        return true;
    }
    if (end <= walk_at_) return false;
    const auto from = static_cast<std::size_t>(walk_at_ - input_.position());
    const std::size_t available = input_.size() - from;
    const BoxProbe probe = probe_box(input_.view(from, std::min(available, kLargeHeader)), available);
    const std::optional<BoxHeader>& header = probe.header;
    const bool mdat = header && header->type == fourcc("mdat");
    if (probe.fit == BoxFit::Truncated && mdat && pending_.empty() &&
        (!tracks_.empty() || header->size <= kMaxHeldInput)) {
        // Passed over as it arrives: sample-table samples read its bytes in place, and before the
        // movie it is kept whole for the movie's samples.
        const Range payload{walk_at_ + header->header_length, walk_at_ + header->size};
        if (tracks_.empty()) kept_.push_back(payload);
        mdat_end_ = payload.to;
        walk_at_ = std::min(mdat_end_, end);
        return true;
    }
    if (probe.fit == BoxFit::Malformed) {
        // Samples whose bytes lie before this box still go out, and only those: the header that
        // decided it is all of the box that any chunking could have delivered before.
        stop_walk(walk_at_ + (header ? header->header_length : 8), Error::Malformed);
        return true;
    }
    if (header && header->size > kMaxHeldInput) {
        stop_walk(walk_at_ + header->header_length, Error::TooLarge);
        return true;
    }
    if (probe.fit == BoxFit::Truncated) return false;

    const std::uint64_t box_end = walk_at_ + header->size;
    const Range payload{walk_at_ + header->header_length, box_end};
    const auto view_payload = [&] {
        return input_.view(static_cast<std::size_t>(payload.from - input_.position()),
                           static_cast<std::size_t>(payload.to - payload.from));
    };
    if (header->type == fourcc("moov") && tracks_.empty()) {
        table_data_from_ = box_end;
        read_moov(view_payload());
    } else if (header->type == fourcc("moof")) {
        read_moof(view_payload(), walk_at_);
    } else if (mdat) {
        // Sample-table packets whose bytes end within this box come out before its fragment
        // packets, whatever the chunking.
        if (emit_table_sample(box_end)) return true;
        begin_mdat(payload);
    }
    // Every other box is skipped.
    walk_at_ = box_end;
    return true;
}

void IsoBmffDemuxer::read_moov(std::span<const std::uint8_t> payload) {
    std::vector<ParsedTrack> parsed = parse_moov(payload);
    tracks_.reserve(parsed.size());
    protections_.reserve(parsed.size());
    table_queues_.reserve(parsed.size());
    for (std::size_t index = 0; index < parsed.size(); ++index) {
        ParsedTrack& track = parsed[index];
        TableQueue queue;
        queue.samples = std::move(track.samples);
        // A sample whose bytes can never arrive is passed over: waiting for it would hold back
        // every sample after it in the file for good.
        std::erase_if(queue.samples, [&](const SampleRef& ref) { return !table_bytes_may_come(ref); });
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
        streams_.push_back(stream_info_of(track.track));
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
        fragment.senc = {};  // a view of the input, which goes before the 'mdat' is read
        pending.fragment = std::move(fragment);
        pending_.push_back(std::move(pending));
    }
}

void IsoBmffDemuxer::begin_mdat(Range payload) {
    if (tracks_.empty()) {
        kept_.push_back(payload);
        pending_.clear();  // no track describes them
        return;
    }
    if (pending_.empty()) return;
    FragmentOutput out;
    out.fragments = std::move(pending_);
    pending_.clear();
    out.mdat = payload;
    out.cursor = payload.from;
    fragment_output_ = std::move(out);
}

// Hands out the next sample of the fragments being read that lies in their 'mdat'; false once
// none is left. A fragment of a track the movie does not describe is passed over.
bool IsoBmffDemuxer::emit_fragment_sample() {
    FragmentOutput& out = *fragment_output_;
    while (out.fragment < out.fragments.size()) {
        const PendingFragment& pending = out.fragments[out.fragment];
        const TrackFragment& fragment = pending.fragment;
        if (!out.started) {
            out.started = true;
            out.run = 0;
            out.sample = 0;
            out.number = 0;
            const auto track = std::find_if(tracks_.begin(), tracks_.end(),
                                            [&](const Mp4Track& t) { return t.track_id == fragment.track_id; });
            out.track_index.reset();
            if (track != tracks_.end()) out.track_index = static_cast<std::size_t>(track - tracks_.begin());
            if (fragment.base_decode_time) {
                out.dts = static_cast<std::int64_t>(std::min<std::uint64_t>(*fragment.base_decode_time, kMaxI64));
            } else if (out.track_index) {
                out.dts = next_fragment_time_[*out.track_index];
            }
            if (!out.track_index) {
                // Its bytes still place the fragments that follow it.
                for (const FragmentRun& run : fragment.runs) {
                    if (run.data_start) out.cursor = *run.data_start;
                    out.cursor = saturating_add(out.cursor, run.bytes);
                }
                out.run = fragment.runs.size();
            }
        }
        if (out.run == fragment.runs.size()) {
            if (out.track_index) next_fragment_time_[*out.track_index] = out.dts;
            ++out.fragment;
            out.started = false;
            continue;
        }
        const FragmentRun& run = fragment.runs[out.run];
        if (out.sample == 0 && run.data_start) out.cursor = *run.data_start;
        if (out.sample >= run.count) {
            ++out.run;
            out.sample = 0;
            continue;
        }
        const TrunSample sample = run.sample(out.sample);
        const bool inside = lies_within(out.cursor, sample.size, out.mdat.from, out.mdat.to);
        if (inside) {
            MediaPacket packet;
            packet.dts = out.dts;
            packet.pts = saturating_add(out.dts, std::int64_t{sample.composition_offset});
            packet.duration = sample.duration;
            packet.stream_id = tracks_[*out.track_index].stream_id;
            packet.keyframe = sample.keyframe;
            const SencEntry* senc = out.number < pending.senc.size() ? &pending.senc[out.number] : nullptr;
            emit({out.cursor, out.cursor + sample.size}, &protections_[*out.track_index], senc, out.mdat.to,
                 std::move(packet));
        }
        out.dts = saturating_add(out.dts, std::int64_t{sample.duration});
        out.cursor = saturating_add(out.cursor, std::uint64_t{sample.size});
        ++out.number;
        ++out.sample;
        if (inside) return true;
    }
    return false;
}

bool IsoBmffDemuxer::table_bytes_may_come(const SampleRef& ref) const {
    for (const Range& kept : kept_) {
        if (lies_within(ref.file_offset, ref.size, kept.from, kept.to)) return true;
    }
    return ref.file_offset >= table_data_from_ && ref.size <= kMaxU64 - ref.file_offset;
}

bool IsoBmffDemuxer::table_sample_ready(const SampleRef& ref, std::uint64_t frontier) const {
    for (const Range& kept : kept_) {
        if (lies_within(ref.file_offset, ref.size, kept.from, kept.to)) return true;
    }
    return ref.file_offset >= table_data_from_ && ref.file_offset >= input_.position() &&
           lies_within(ref.file_offset, ref.size, 0, std::min(frontier, input_.end()));
}

// Hands out the sample-table sample that comes next in the file when its bytes are held and end
// by the frontier; false when there is none.
bool IsoBmffDemuxer::emit_table_sample(std::uint64_t frontier) {
    if (fronts_.empty()) return false;
    const std::uint32_t track_index = fronts_.front().track_index;
    TableQueue& queue = table_queues_[track_index];
    const SampleRef& ref = queue.samples[queue.next];
    if (!table_sample_ready(ref, frontier)) return false;
    MediaPacket packet;
    packet.dts = ref.decode_time;
    packet.pts = saturating_add(ref.decode_time, std::int64_t{ref.composition_offset});
    packet.duration = ref.duration;
    packet.stream_id = tracks_[track_index].stream_id;
    packet.keyframe = ref.keyframe;
    packet.discard = ref.discard;
    const auto& senc = table_senc_[track_index];
    const std::uint64_t end = ref.file_offset + ref.size;
    emit({ref.file_offset, end}, &protections_[track_index], ref.number < senc.size() ? &senc[ref.number] : nullptr,
         std::max(end, table_data_from_), std::move(packet));
    std::pop_heap(fronts_.begin(), fronts_.end(), std::greater<>());
    if (++queue.next < queue.samples.size()) {
        fronts_.back().file_offset = queue.samples[queue.next].file_offset;
        std::push_heap(fronts_.begin(), fronts_.end(), std::greater<>());
    } else {
        fronts_.pop_back();
        queue = {};
    }
    return true;
}

void IsoBmffDemuxer::emit(Range bytes, const TrackProtection* protection, const SencEntry* senc,
                          std::uint64_t ready, MediaPacket packet) {
    const auto from = static_cast<std::size_t>(bytes.from - input_.position());
    const auto size = static_cast<std::size_t>(bytes.to - bytes.from);
    const DecryptionKey* key = key_for(ready);
    if (protection != nullptr && decrypts(*protection) && key != nullptr) {
        const auto stored = input_.view(from, size);
        std::vector<std::uint8_t> copy(stored.begin(), stored.end());
        if (!unprotect_sample(copy, *protection, key, senc)) packet.discard = true;
        packet.payload = Bytes::adopt(std::move(copy));
    } else {
        // A sample that stays protected (no key, no usable protection) is handed out as stored,
        // marked so that it is never played.
        if (protection != nullptr && !unprotect_sample({}, *protection, nullptr, senc)) packet.discard = true;
        packet.payload = input_.share(from, size);
    }
    output_.push_back(std::move(packet));
}

// The sample-table samples still to come are declared to the input as payloads, so that each
// one's bytes are gathered into a block of its own as they arrive and go to the host without
// another copy. Only so many ahead: their order in the file is worked out here, sample by sample.
// A fragment's samples are not: its whole 'mdat' is held before they go out, and blocks held
// together and freed together by the host are, on an allocator that returns freed memory, fresh
// pages for every fragment, where chunks the input writes again are not.
// Nor is a sample this large: on an allocator that gives freed memory back, such a block, held
// while the next ones are gathered and then freed by the host, leaves the top of the heap to be
// given back and taken again as fresh pages, where its copy out of the input's chunks, which are
// written again, is made and freed one packet at a time.
namespace {
constexpr std::size_t kExpectedSamples = 16;
constexpr std::uint32_t kLargestGatheredSample = std::uint32_t{128} << 10;
}  // namespace

void IsoBmffDemuxer::expect_table_samples() {
    // The same samples come next as when they were declared last: nothing to add.
    if (fronts_.empty() || declared_from_ == fronts_.front().file_offset) return;
    declared_from_ = fronts_.front().file_offset;
    struct Next {
        std::uint32_t track_index = 0;
        std::size_t sample = 0;
    };
    std::vector<Next> next;
    for (const QueueFront& front : fronts_) next.push_back({front.track_index, table_queues_[front.track_index].next});
    for (std::size_t declared = 0; declared < kExpectedSamples && !next.empty(); ++declared) {
        // The sample that comes next in the file, as emit_table_sample() takes them.
        const auto first = std::min_element(next.begin(), next.end(), [&](const Next& a, const Next& b) {
            const std::uint64_t at_a = table_queues_[a.track_index].samples[a.sample].file_offset;
            const std::uint64_t at_b = table_queues_[b.track_index].samples[b.sample].file_offset;
            return at_a != at_b ? at_a < at_b : a.track_index < b.track_index;
        });
        const TableQueue& queue = table_queues_[first->track_index];
        const SampleRef& ref = queue.samples[first->sample];
        if (ref.file_offset >= table_data_from_ && ref.size < kLargestGatheredSample) {
            input_.expect(ref.file_offset, ref.size);
        }
        if (++first->sample == queue.samples.size()) next.erase(first);
    }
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

// Consumes the input no part of the reader can still need: before the walk, the 'mdat' being
// handed out, the kept payloads and the bytes of waiting sample-table samples.
void IsoBmffDemuxer::drop_unneeded_input() {
    if (stopped_) return;
    const auto lowest = lowest_waiting_offset();
    // The 'mdat' payloads kept before the movie matter while a waiting sample lies before its end.
    if (!tracks_.empty() && (!lowest || *lowest >= table_data_from_)) kept_.clear();
    std::uint64_t needed = stop_at_ ? input_.end() : walk_at_;
    if (fragment_output_) needed = std::min(needed, fragment_output_->mdat.from);
    if (!kept_.empty()) needed = std::min(needed, kept_.front().from);
    if (lowest) needed = std::min(needed, std::max(*lowest, table_data_from_));
    needed = std::min(needed, input_.end());
    if (needed > input_.position()) input_.consume(static_cast<std::size_t>(needed - input_.position()));
    // Keys before the oldest change that a sample still to come can use are wiped.
    while (keys_.size() >= 2 && keys_[1].from < input_.position()) keys_.pop_front();
}

void IsoBmffDemuxer::stop_walk(std::uint64_t at, Error error) {
    stop_at_ = at;
    failure_ = error;
    pending_.clear();
    mdat_end_ = 0;
}

// Nothing more can go out once the walk has stopped.
bool IsoBmffDemuxer::finished() const {
    if (fragment_output_) return false;
    if (fronts_.empty()) return true;
    const TableQueue& queue = table_queues_[fronts_.front().track_index];
    return !table_sample_ready(queue.samples[queue.next], std::min(*stop_at_, input_.end()));
}

void IsoBmffDemuxer::stop() {
    stopped_ = true;
    table_queues_.clear();
    fronts_.clear();
    kept_.clear();
    pending_.clear();
    fragment_output_.reset();
    keys_.clear();
    input_.release();
}

}  // namespace tavrinel::container::isobmff
