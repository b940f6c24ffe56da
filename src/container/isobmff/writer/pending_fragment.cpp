/*
 * Gathers one track's samples and serialises them as a moof followed by an mdat. The running
 * payload total kept by add enforces the mdat limit and later sizes the output reservation. The
 * moof's size is computed from the sample count before anything is written, because the trun
 * states where the payloads begin, and is checked once the boxes are out. Writing leaves the
 * fragment itself unchanged.
 */
#include "container/isobmff/writer/pending_fragment.hpp"

#include <algorithm>

#include "container/isobmff/writer/box_writer.hpp"
#include "core/fault.hpp"
#include "core/wide.hpp"

namespace tavrinel::container::isobmff {

namespace {

// Makes the trun's data offset count from the moof's first byte, which is how write computes it.
constexpr std::uint32_t kDefaultBaseIsMoof = 0x020000;
// data-offset, sample-duration, sample-size, sample-flags, sample-composition-time-offset.
constexpr std::uint32_t kTrunFlags = 0x000F01;
// moof header 8, mfhd 16, traf header 8, tfhd 16, tfdt 20 and trun 20 before its entries; any
// change to those boxes must change this sum.
constexpr std::size_t kMoofFixedSize = 88;
constexpr std::size_t kTrunEntrySize = 16;
constexpr std::size_t kMdatHeaderSize = 8;

// dts[i+1] - dts[i] held to 1 .. 2^32 - 1: equal or decreasing times still move forward.
std::uint32_t distance(std::int64_t from, std::int64_t to) {
    // The difference of two 64-bit times can need 65 bits.
    const Int128 delta = Int128{to} - Int128{from};
    return static_cast<std::uint32_t>(
        std::clamp<Int128>(delta, 1, std::numeric_limits<std::uint32_t>::max()));
}

// Room for `more` bytes, growing by at least half the capacity so that output left unpolled over
// many fragments is not copied once per fragment.
void reserve_geometric(std::vector<std::uint8_t>& out, std::uint64_t more) {
    // Also keeps the sum below from overflowing.
    TAV_CHECK(more <= out.max_size() - out.size());
    const std::size_t needed = out.size() + static_cast<std::size_t>(more);
    if (needed > out.capacity()) out.reserve(std::max(needed, out.capacity() + out.capacity() / 2));
}

}  // namespace

PendingFragment::PendingFragment(std::uint32_t track_id, std::uint64_t base_decode_time,
                                 std::size_t expected_samples)
    : track_id_(track_id), base_decode_time_(base_decode_time) {
    samples_.reserve(std::min(expected_samples, kMaxSamples));
}

void PendingFragment::add(FragmentSample sample) {
    TAV_CHECK(samples_.size() < kMaxSamples);
    // The total never exceeds kMaxPayload, so this subtraction cannot wrap.
    TAV_CHECK(sample.payload.size() <= kMaxPayload - payload_size_);
    // Must come before the move, which may leave the payload empty.
    payload_size_ += sample.payload.size();
    samples_.push_back(std::move(sample));
}

std::vector<std::uint32_t> PendingFragment::durations() const {
    std::vector<std::uint32_t> out;
    out.reserve(samples_.size());
    for (std::size_t i = 0; i + 1 < samples_.size(); ++i) {
        out.push_back(distance(samples_[i].dts, samples_[i + 1].dts));
    }
    // With dts 0, 100, 250 and no own duration on the last sample the result is 100, 150, 150; a
    // lone sample without one gets 1.
    if (!samples_.empty()) {
        const std::uint32_t own = samples_.back().duration;
        out.push_back(own != 0 ? own : out.empty() ? 1 : out.back());
    }
    return out;
}

std::size_t PendingFragment::write(std::vector<std::uint8_t>& out,
                                   std::uint32_t sequence_number) const {
    if (samples_.empty()) return out.size();
    const auto durations = this->durations();
    const bool negative_offsets = std::ranges::any_of(
        samples_, [](const FragmentSample& s) { return s.composition_offset < 0; });
    // Two samples give 88 + 32 = 120, so the data offset written below is 128.
    const std::size_t moof_size = kMoofFixedSize + kTrunEntrySize * samples_.size();
    const std::size_t moof_start = out.size();
    reserve_geometric(out, moof_size + kMdatHeaderSize + payload_size_);
    BoxWriter w(out);
    w.box("moof", [&] {
        w.full_box("mfhd", 0, 0, [&] { w.u32(sequence_number); });
        w.box("traf", [&] {
            w.full_box("tfhd", 0, kDefaultBaseIsMoof, [&] { w.u32(track_id_); });
            w.full_box("tfdt", 1, 0, [&] { w.u64(base_decode_time_); });
            // Version 1 makes the composition offsets signed.
            w.full_box("trun", negative_offsets ? 1 : 0, kTrunFlags, [&] {
                w.u32(static_cast<std::uint32_t>(samples_.size()));
                w.u32(static_cast<std::uint32_t>(moof_size + kMdatHeaderSize));
                for (std::size_t i = 0; i < samples_.size(); ++i) {
                    w.u32(durations[i]);
                    w.u32(static_cast<std::uint32_t>(samples_[i].payload.size()));
                    w.u32(samples_[i].flags);
                    w.i32(samples_[i].composition_offset);
                }
            });
        });
    });
    // A mismatch would make the data offset point away from the first payload byte.
    TAV_CHECK(out.size() - moof_start == moof_size);
    std::size_t first_payload_byte = 0;
    w.box("mdat", [&] {
        first_payload_byte = out.size();
        for (const auto& sample : samples_) w.bytes(sample.payload);
    });
    return first_payload_byte;
}

}  // namespace tavrinel::container::isobmff
