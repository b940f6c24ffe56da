/*
 * Turns pushed samples into a fragmented MP4 byte stream held in output_ until it is polled.
 * push_sample checks and converts a sample, writes the initialisation segment if it is the first
 * one accepted, and adds the sample to its track's open fragment; close_fragment serialises that
 * fragment and can record where each sample landed. Tracks must be registered before the first
 * accepted sample, and finish has to be called before the last poll, or samples in open fragments
 * stay behind. base_offset_ counts the bytes already polled, so that placements remain positions
 * in the whole stream.
 */
#include "container/isobmff/writer/isobmff_muxer.hpp"

#include <algorithm>
#include <limits>

#include "codec/adts.hpp"
#include "codec/annex_b.hpp"
#include "codec/avc.hpp"
#include "codec/hevc.hpp"
#include "codec/length_prefixed.hpp"
#include "container/isobmff/writer/init_segment.hpp"
#include "core/wide.hpp"

namespace tavrinel::container::isobmff {

namespace {

// Small outputs reuse one allocation for the writer's whole life.
constexpr std::size_t kOutputCapacity = 64 * 1024;
// What a new fragment reserves at most, whatever the batch: the lists grow past it as needed.
constexpr std::size_t kReservedSamples = 32;

// Both tests are needed: a 4-byte length such as 00 00 01 20 (288) begins like a three-byte start
// code. A payload that also reads as length-prefixed is taken as such and left alone.
bool is_annex_b(std::span<const std::uint8_t> payload) {
    return codec::starts_with_annex_b(payload) && !codec::is_length_prefixed(payload, 4);
}

// H.264 and HEVC access units from Annex B to length prefixes, ADTS headers off AAC frames; the
// parameter sets or AudioSpecificConfig found on the way come back as the configuration. Every
// other payload is kept as it is, shared.
codec::ConvertedPayload convert(Mp4CodecKind kind, const Bytes& payload) {
    switch (kind) {
        case Mp4CodecKind::Avc:
            if (!is_annex_b(payload)) return {payload, std::nullopt};
            return codec::avc_annex_b_to_length_prefixed(payload);
        case Mp4CodecKind::Hevc:
            if (!is_annex_b(payload)) return {payload, std::nullopt};
            return codec::hevc_annex_b_to_length_prefixed(payload);
        case Mp4CodecKind::Aac: return codec::adts_header_to_audio_specific_config(payload);
        case Mp4CodecKind::Av1:
        case Mp4CodecKind::Vp9:
        case Mp4CodecKind::Opus: return {payload, std::nullopt};
    }
    raise_fault("Mp4CodecKind outside its values");
}

// The field has 32 bits, so longer durations are held at its maximum instead of being cut to their
// low bits.
std::uint32_t trun_duration(std::int64_t duration) {
    if (duration < 0) return 0;  // as unknown
    return static_cast<std::uint32_t>(
        std::min<std::int64_t>(duration, std::numeric_limits<std::uint32_t>::max()));
}

// The difference of two 64-bit times can need 65 bits, so it is taken in 128 bits and only then
// held to the signed 32-bit range.
std::int32_t composition_offset(std::int64_t pts, std::int64_t dts) {
    return static_cast<std::int32_t>(std::clamp<Int128>(Int128{pts} - Int128{dts},
                                                        std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// The upper limit keeps a batch within what one fragment may hold; the lower one lets push_sample
// close a fragment after its first sample.
IsoBmffMuxer::IsoBmffMuxer(std::size_t batch)
    : fragment_batch_(std::clamp<std::size_t>(batch, 1, PendingFragment::kMaxSamples)) {
    output_.reserve(kOutputCapacity);
}

// The pointer leads into tracks_ and is valid only until the next register_track, which may move
// the elements.
IsoBmffMuxer::Track* IsoBmffMuxer::find_track(std::uint32_t stream_id) {
    const auto found = std::ranges::find_if(
        tracks_, [&](const Track& track) { return track.config.stream_id == stream_id; });
    return found == tracks_.end() ? nullptr : &*found;
}

Status<IsoBmffError> IsoBmffMuxer::register_track(Mp4TrackConfig track) {
    const auto clock = media_timescale(track.time_base);
    // All conditions are tested before the track is added, which is how a refusal leaves the
    // writer unchanged.
    if (init_segment_written_ || !clock || track.stream_id == kUnusableStreamId ||
        track.codec_config.size() > kMaxCodecConfigSize || find_track(track.stream_id)) {
        return Err{IsoBmffError::invalid_track()};
    }
    tracks_.push_back(Track{std::move(track), *clock, std::nullopt, std::nullopt});
    return {};
}

void IsoBmffMuxer::set_track_config(std::uint32_t stream_id, Bytes config) {
    if (init_segment_written_ || config.size() > kMaxCodecConfigSize) return;
    Track* track = find_track(stream_id);
    // The first configuration wins, whether it was given at registration, set here or found in a
    // sample.
    if (track == nullptr || !track->config.codec_config.empty()) return;
    track->config.codec_config = std::move(config);
}

Status<IsoBmffError> IsoBmffMuxer::push_sample(const Sample& sample) {
    Track* track = find_track(sample.track_id);
    if (track == nullptr) return Err{IsoBmffError::invalid_sample()};
    // All three times are converted before any state changes, so one that does not fit refuses the
    // sample as a whole.
    const auto pts = track->clock.to_media(sample.pts);
    const auto dts = track->clock.to_media(sample.dts);
    const auto duration = track->clock.to_media(sample.duration);
    if (!pts || !dts || !duration) return Err{IsoBmffError::invalid_sample()};
    auto converted = convert(track->config.kind, sample.payload);
    // Measured after conversion, because swapping start codes for length prefixes or removing a
    // header changes the size.
    if (converted.payload.size() > PendingFragment::kMaxPayload) {
        return Err{IsoBmffError::invalid_sample()};
    }

    // Accepted from here on.
    if (converted.config && track->config.codec_config.empty() &&
        converted.config->size() <= kMaxCodecConfigSize) {
        track->config.codec_config = std::move(*converted.config);
    }
    // Comes after the configuration is stored, so parameter sets carried by the very first sample
    // still reach moov. Other tracks are described with what they have at this moment.
    if (!init_segment_written_) write_init_segment();

    // A reference to the optional, not a copy: close_fragment empties it, and the tests below see
    // that at once.
    auto& fragment = track->fragment;
    if (fragment && sample.sync && track->config.kind != Mp4CodecKind::Aac) close_fragment(*track);
    // Subtracting from the limit avoids an overflowing sum. It cannot wrap, as samples are added
    // only while the total stays within kMaxPayload.
    if (fragment &&
        converted.payload.size() > PendingFragment::kMaxPayload - fragment->payload_size()) {
        close_fragment(*track);
    }
    if (!fragment) open_fragment(*track, *dts);
    const auto flags = sample.sync ? PendingFragment::kSyncFlags : PendingFragment::kNonSyncFlags;
    // Carries both decode times: the converted one for the file and the pushed one for the
    // placement record.
    fragment->add(FragmentSample{*dts, sample.dts, trun_duration(*duration), flags,
                                 composition_offset(*pts, *dts), std::move(converted.payload)});
    if (fragment->sample_count() >= fragment_batch_) close_fragment(*track);
    return {};
}

// Collects the configurations in a list of their own because the segment writers take a contiguous
// span of them. Setting the flag at the end closes registration.
void IsoBmffMuxer::write_init_segment() {
    std::vector<Mp4TrackConfig> configs;
    configs.reserve(tracks_.size());
    for (const auto& track : tracks_) configs.push_back(track.config);
    write_ftyp(output_, configs);
    write_moov(output_, configs);
    init_segment_written_ = true;
}

void IsoBmffMuxer::open_fragment(Track& track, std::int64_t dts) {
    if (!track.decode_offset) {
        // A first dts of -2000 gives an offset of 2000, so the track starts at 0 and a later
        // fragment at dts 1000 has base 3000. Negating in 128 bits also covers the lowest 64-bit
        // value.
        track.decode_offset = dts < 0 ? static_cast<std::uint64_t>(-Int128{dts}) : 0;
    }
    const Int128 decode_time = Int128{dts} + Int128{*track.decode_offset};
    // A later dts below the first one can still give a negative sum, which is held at 0.
    const auto base = static_cast<std::uint64_t>(
        std::clamp<Int128>(decode_time, 0, std::numeric_limits<std::uint64_t>::max()));
    track.fragment.emplace(track_id_of(track.config.stream_id), base,
                           std::min(fragment_batch_, kReservedSamples));
}

void IsoBmffMuxer::close_fragment(Track& track) {
    if (!track.fragment) return;
    // Moved out and reset first, so the track has no open fragment whatever happens next.
    const PendingFragment fragment = std::move(*track.fragment);
    track.fragment.reset();
    if (fragment.sample_count() == 0) return;
    // Held at the maximum so that the number does not wrap to 0. An empty fragment has returned
    // above and uses none up.
    if (sequence_number_ < std::numeric_limits<std::uint32_t>::max()) ++sequence_number_;
    const std::size_t first_payload_byte = fragment.write(output_, sequence_number_);
    if (!placements_on_) return;
    // With 1,000 bytes already polled and the payload starting at byte 200 of output_, the first
    // sample is at 1,200; if it has 50 bytes, the next is at 1,250.
    std::uint64_t offset = base_offset_ + first_payload_byte;
    for (const auto& sample : fragment.samples()) {
        const auto size = static_cast<std::uint32_t>(sample.payload.size());
        placements_.push_back(
            SamplePlacement{sample.pushed_dts, offset, track.config.stream_id, size});
        offset += size;
    }
}

void IsoBmffMuxer::finish() {
    std::vector<Track*> open;
    for (auto& track : tracks_) {
        if (track.fragment) open.push_back(&track);
    }
    // Sorted so that the output order does not depend on the order of registration. The pointers
    // stay valid because closing a fragment does not change tracks_.
    std::ranges::sort(open, {}, [](const Track* track) { return track->config.stream_id; });
    for (Track* track : open) close_fragment(*track);
}

std::size_t IsoBmffMuxer::poll_bytes(std::vector<std::uint8_t>& out) {
    const std::size_t count = output_.size();
    if (count == 0) return 0;
    out.insert(out.end(), output_.begin(), output_.end());
    // Has to grow by the same count that is cleared, or later placements would point to the wrong
    // bytes. Clearing keeps the allocation for reuse.
    base_offset_ += count;
    output_.clear();
    return count;
}

void IsoBmffMuxer::poll_placements(std::vector<SamplePlacement>& out) {
    // Appends behind whatever the caller already has in the list; clearing afterwards hands each
    // placement out once.
    out.insert(out.end(), placements_.begin(), placements_.end());
    placements_.clear();
}

}  // namespace tavrinel::container::isobmff
