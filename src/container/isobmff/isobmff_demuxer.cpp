/*
 * Buffers pushed bytes, walks the complete top-level boxes and turns samples into packets along
 * two paths. Samples from the tables of 'moov' wait in sample_queue_ until their bytes can be
 * reached, in input_ or in an 'mdat' copy in kept_; samples described by a 'moof' wait in pending_
 * for the next 'mdat'. Both paths end in emit(), which copies, decrypts and queues. Sample
 * positions are absolute stream offsets, and base_offset_ ties them to input_[0]. A push walks
 * first, then emits table samples, then compacts, because views into input_ must not outlive a
 * change to it.
 */
#include "container/isobmff/isobmff_demuxer.hpp"

#include <algorithm>
#include <limits>

#include "container/isobmff/box_walk.hpp"
#include "container/isobmff/movie_reader.hpp"
#include "container/isobmff/reader_limits.hpp"

namespace tavrinel::container::isobmff {

namespace {
// Consumed input is dropped once it is this large, or half of what is held.
constexpr std::size_t kCompactAfter = 65536;

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kMaxI64 = std::numeric_limits<std::int64_t>::max();

// Sticks at the maximum, since a wrapped offset would look small and could pass a later range
// check.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) { return a > kMaxU64 - b ? kMaxU64 : a + b; }

std::int64_t add_saturating(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // Two values of opposite sign cannot overflow, so the sign of b alone tells which limit was
    // crossed.
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? kMaxI64 : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// Same mapping as parse_trak uses for stream_id, so fragment and table packets of a track agree;
// ids 0 and 1 both give stream 0.
std::uint32_t stream_id_of(std::uint32_t track_id) { return track_id == 0 ? 0 : track_id - 1; }

// [start, start + size) within [base, base + length): the offset into it.
std::optional<std::size_t> offset_within(std::uint64_t start, std::uint64_t size, std::uint64_t base,
                                         std::uint64_t length) {
    // The second test keeps start + size from wrapping in the third. With base 1000 and length 56,
    // start 1040 and size 16 give 40, while size 17 gives nothing.
    if (start < base || size > kMaxU64 - start || start + size > base + length) return std::nullopt;
    return static_cast<std::size_t>(start - base);
}

}  // namespace

void IsoBmffDemuxer::push_bytes(std::span<const std::uint8_t> data) {
    if (halted_) return;
    input_.insert(input_.end(), data.begin(), data.end());
    walk_top_level();
    if (halted_) return;
    // The frontier is the end of the buffered input, so a table sample inside an 'mdat' that is
    // still arriving goes out as soon as its own bytes are here.
    emit_table_samples(add_saturating(base_offset_, std::uint64_t{input_.size()}));
    // Counts unconsumed input plus the copies in kept_. It is checked after the emission above,
    // which may have released those copies.
    if (held_bytes() - position_ > kMaxHeldInput) {
        halt();
        return;
    }
    compact();
}

std::optional<MediaPacket> IsoBmffDemuxer::pop_sample() {
    if (output_.empty()) return std::nullopt;
    MediaPacket packet = std::move(output_.front());
    output_.pop_front();
    return packet;
}

// Relies on tracks_ and protections_ sharing their indices. The pointer stays good across pushes
// because read_moov does not run again once there are tracks.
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
        // A view of input_: nothing in this loop may append to or erase from input_ while the view
        // is in use, which is why consumed boxes are passed over here and removed later by
        // compact().
        const std::span<const std::uint8_t> rest(input_.data() + position_, input_.size() - position_);
        const BoxProbe probe = probe_box(rest);
        if (probe.fit == BoxFit::Malformed ||
            (probe.header && probe.header->size > kMaxHeldInput)) {
            // Samples whose bytes lie before this box still go out, and only those: the header
            // that decided it is all of the box that any chunking could have delivered before.
            const std::uint64_t decided_at = probe.header ? probe.header->header_length : 8;
            // For a size field of 0 at absolute offset 1000 the frontier is 1008: a waiting sample
            // that ends at 1008 still goes out, one that ends at 1009 does not. This must come
            // before halt(), which empties the queue.
            emit_table_samples(add_saturating(add_saturating(base_offset_, std::uint64_t{position_}), decided_at));
            halt();
            return;
        }
        if (probe.fit == BoxFit::Truncated) return;  // wait for more input

        const auto size = static_cast<std::size_t>(probe.header->size);
        // Cannot wrap: a size below the header length is Malformed and has already returned.
        const auto payload = rest.subspan(probe.header->header_length, size - probe.header->header_length);
        const std::uint64_t box_offset = add_saturating(base_offset_, std::uint64_t{position_});
        const std::uint32_t type = probe.header->type;
        const std::uint64_t box_end = add_saturating(box_offset, std::uint64_t{size});
        if (type == fourcc("moov") && tracks_.empty()) {
            read_moov(payload);
            // From here on input_ serves only samples that lie after this box. Whether earlier
            // bytes are still in input_ depends on how the pushes were cut, so earlier samples are
            // looked up in kept_ alone.
            table_data_from_ = box_end;
        } else if (type == fourcc("moof")) {
            read_moof(payload, box_offset);
        } else if (type == fourcc("mdat")) {
            // Sample-table packets that precede this box's fragment packets come out first,
            // whatever the chunking.
            emit_table_samples(box_end);
            read_mdat(payload, add_saturating(box_offset, probe.header->header_length));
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
    sample_queue_.clear();
    tracks_.reserve(parsed.size());
    protections_.reserve(parsed.size());
    // tracks_, protections_ and table_senc_ grow in step, and the index stored with a queued
    // sample selects its entry in the three of them.
    for (std::size_t index = 0; index < parsed.size(); ++index) {
        ParsedTrack& track = parsed[index];
        for (const SampleRef& ref : track.samples) {
            sample_queue_.push_back({ref, static_cast<std::uint32_t>(index)});
        }
        tracks_.push_back(std::move(track.track));
        protections_.push_back(std::move(track.protection));
        table_senc_.push_back(std::move(track.senc));
    }
    next_fragment_time_.assign(tracks_.size(), 0);
    // Kept for read_moof, which hands it to parse_moof for each later fragment box.
    if (!tracks_.empty()) track_extends_ = parse_track_extends(payload);
}

void IsoBmffDemuxer::read_moof(std::span<const std::uint8_t> payload, std::uint64_t moof_offset) {
    // A 'moof' whose 'mdat' never came is dropped with its samples.
    pending_.clear();
    for (TrackFragment& fragment : parse_moof(payload, moof_offset, track_extends_)) {
        PendingFragment pending;
        if (fragment.has_senc) {
            const TrackProtection* protection = protection_for_track_id(fragment.track_id);
            // The IV size comes from the track, not from the fragment; it is 0 when the track is
            // unknown or has no encryption entry.
            const std::uint8_t iv_size =
                protection && protection->encryption ? protection->encryption->per_sample_iv_size : 0;
            // Parsed now, while the bytes that fragment.senc views are still in input_.
            pending.senc = parse_senc(fragment.senc, iv_size);
        }
        fragment.senc = {};  // a view of the input, which may go before the 'mdat' comes
        pending.fragment = std::move(fragment);
        pending_.push_back(std::move(pending));
    }
}

void IsoBmffDemuxer::read_mdat(std::span<const std::uint8_t> payload, std::uint64_t payload_offset) {
    std::uint64_t cursor = payload_offset;  // where runs without a data offset of their own begin
    // The cursor is shared by the fragments of the 'moof': a run without its own data offset
    // continues where the previous run ended, even if that run belonged to another fragment.
    for (PendingFragment& pending : pending_) emit_fragment(pending, payload, payload_offset, cursor);
    // A second 'mdat' after the same 'moof' therefore gives no fragment packets.
    pending_.clear();
    // Sample-table samples waiting for their bytes find them in input (which is not compacted
    // while any wait); only before the movie is known must a copy be kept.
    if (tracks_.empty()) kept_.push_back({Bytes::copy_of(payload), payload_offset});
}

// Turns the samples of one fragment into packets. The track may be unknown; packets still go out
// then, without protection and with times from the fragment alone.
void IsoBmffDemuxer::emit_fragment(PendingFragment& pending, std::span<const std::uint8_t> mdat,
                                   std::uint64_t mdat_offset, std::uint64_t& cursor) {
    const TrackFragment& fragment = pending.fragment;
    const auto track = std::find_if(tracks_.begin(), tracks_.end(),
                                    [&](const Mp4Track& t) { return t.track_id == fragment.track_id; });
    // Equals tracks_.size() when the track is unknown, so its uses are guarded by a test of track.
    const auto index = static_cast<std::size_t>(track - tracks_.begin());
    std::int64_t dts = 0;
    if (fragment.base_decode_time) {
        // Clamped before the cast, as a larger value would turn into a negative time.
        dts = static_cast<std::int64_t>(std::min<std::uint64_t>(*fragment.base_decode_time, kMaxI64));
    } else if (track != tracks_.end()) {
        // Continues from the end of the track's previous fragment. If that one began at 2048 and
        // held two samples of 1024, this one begins at 4096.
        dts = next_fragment_time_[index];
    }
    const TrackProtection* protection = protection_for_track_id(fragment.track_id);
    // Counts through all runs of the fragment, because pending.senc is indexed by sample within
    // the fragment and not within the run.
    std::size_t number = 0;
    for (const FragmentRun& run : fragment.runs) {
        if (run.data_start) cursor = *run.data_start;
        for (const TrunSample& sample : run.samples) {
            // A sample not wholly inside this 'mdat' gives no packet. With a payload of 300 bytes
            // at 5000, a sample of 150 bytes at 5200 would end at 5350, past 5300, and is passed
            // over.
            const auto at = offset_within(cursor, sample.size, mdat_offset, mdat.size());
            if (at) {
                MediaPacket packet;
                packet.dts = dts;
                packet.pts = add_saturating(dts, std::int64_t{sample.composition_offset});
                packet.duration = sample.duration;
                packet.stream_id = stream_id_of(fragment.track_id);
                packet.keyframe = sample.keyframe;
                const SencEntry* senc = number < pending.senc.size() ? &pending.senc[number] : nullptr;
                emit(mdat.subspan(*at, sample.size), protection, senc, std::move(packet));
            }
            // Time, position and number advance for a sample that was passed over too, so those
            // after it keep their own times, bytes and 'senc' entries.
            dts = add_saturating(dts, std::int64_t{sample.duration});
            cursor = add_saturating(cursor, std::uint64_t{sample.size});
            ++number;
        }
    }
    if (track != tracks_.end()) next_fragment_time_[index] = dts;
}

void IsoBmffDemuxer::emit(std::span<const std::uint8_t> bytes, const TrackProtection* protection,
                          const SencEntry* senc, MediaPacket packet) {
    // The packet needs bytes of its own: the source is a view of input_ or kept_, and
    // unprotect_sample works on the copy.
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    // A sample that stays protected (no key, no usable IV, a failed decryption) is still handed
    // out, marked so that it is never played.
    if (protection != nullptr && !unprotect_sample(copy, *protection, key_ ? &*key_ : nullptr, senc)) {
        // Set but not cleared here, so a discard mark from the sample table survives a successful
        // decryption.
        packet.discard = true;
    }
    packet.payload = Bytes::adopt(std::move(copy));
    output_.push_back(std::move(packet));
}

// Finds a table sample's bytes below the frontier, first in the kept copies, then in input_. The
// result is a view, to be used before either changes.
std::optional<std::span<const std::uint8_t>> IsoBmffDemuxer::table_sample_bytes(const SampleRef& ref,
                                                                                std::uint64_t frontier) const {
    for (const MdatChunk& chunk : kept_) {
        if (const auto at = offset_within(ref.file_offset, ref.size, chunk.offset, chunk.payload.size())) {
            return chunk.payload.span().subspan(*at, ref.size);
        }
    }
    if (ref.file_offset < table_data_from_ || frontier < base_offset_) return std::nullopt;
    // The test above keeps this subtraction from wrapping. With base_offset_ 1000, 500 bytes held
    // and a frontier of 1200, 200 bytes are usable: a sample at 1150 may have 50 bytes, not 51.
    const std::uint64_t usable = std::min<std::uint64_t>(input_.size(), frontier - base_offset_);
    if (const auto at = offset_within(ref.file_offset, ref.size, base_offset_, usable)) {
        return std::span<const std::uint8_t>(input_).subspan(*at, ref.size);
    }
    return std::nullopt;
}

void IsoBmffDemuxer::emit_table_samples(std::uint64_t frontier) {
    // Must return before kept_ is cleared below: the queue is also empty while the movie is
    // unknown, and the copies collected until then are still needed.
    if (sample_queue_.empty()) return;
    while (!sample_queue_.empty()) {
        const QueuedSample& queued = sample_queue_.front();
        const auto bytes = table_sample_bytes(queued.ref, frontier);
        // Waits at the front rather than trying the samples behind it, which keeps packets in
        // queue order.
        if (!bytes) return;  // until a later push brings them
        const SampleRef& ref = queued.ref;
        MediaPacket packet;
        packet.dts = ref.decode_time;
        packet.pts = add_saturating(ref.decode_time, std::int64_t{ref.composition_offset});
        packet.duration = ref.duration;
        packet.stream_id = tracks_[queued.track_index].stream_id;
        packet.keyframe = ref.keyframe;
        packet.discard = ref.discard;
        const auto& senc = table_senc_[queued.track_index];
        emit(*bytes, &protections_[queued.track_index], ref.number < senc.size() ? &senc[ref.number] : nullptr,
             std::move(packet));
        // Last, because queued and ref refer to the element removed here.
        sample_queue_.pop_front();
    }
    // The queue has just drained and is not filled again, so no sample can ask for these copies
    // any more.
    kept_.clear();
}

std::uint64_t IsoBmffDemuxer::held_bytes() const {
    std::uint64_t held = input_.size();
    for (const MdatChunk& chunk : kept_) held += chunk.payload.size();
    return held;
}

void IsoBmffDemuxer::compact() {
    if (!sample_queue_.empty()) return;  // waiting samples may still need the consumed bytes
    // Erasing shifts the remaining bytes, so it is put off while little is consumed: 40000 of
    // 100000 bytes stay, 50000 of 100000 go.
    if (position_ == 0 || (position_ < kCompactAfter && 2 * position_ < input_.size())) return;
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(position_));
    // Rises by what position_ loses, so their sum, the absolute offset of the next box, is
    // unchanged.
    base_offset_ += position_;
    position_ = 0;
}

// Drops waiting samples and input for good. Tracks and packets already in output_ remain, so
// pop_sample can still drain them.
void IsoBmffDemuxer::halt() {
    halted_ = true;
    sample_queue_.clear();
    kept_.clear();
    pending_.clear();
    input_.clear();
    input_.shrink_to_fit();
    position_ = 0;
}

}  // namespace tavrinel::container::isobmff
