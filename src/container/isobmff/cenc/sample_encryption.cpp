#include "container/isobmff/cenc/sample_encryption.hpp"

#include <algorithm>
#include <optional>

#include "core/byte_reader.hpp"
#include "container/isobmff/reader/reader_limits.hpp"

namespace tavrinel::container::isobmff {

void SubsampleList::push_back(Subsample subsample) {
    if (count_ < kInline) {
        inline_[count_++] = subsample;
        return;
    }
    if (count_ == kInline) spilled_.assign(inline_.begin(), inline_.end());
    spilled_.push_back(subsample);
    ++count_;
}

std::span<const Subsample> SubsampleList::view() const {
    if (count_ <= kInline) return {inline_.data(), count_};
    return spilled_;
}

bool operator==(const SubsampleList& a, const SubsampleList& b) {
    return std::ranges::equal(a.view(), b.view());
}

namespace {

constexpr std::uint8_t kSubsampleFlag = 0x02;  // in the last byte of the flags
constexpr std::size_t kSubsampleBytes = 6;

// One entry; none when any part of it does not fit in what remains.
std::optional<SencEntry> read_entry(ByteReader& cursor, std::uint8_t iv_size,
                                    bool with_subsamples) {
    SencEntry entry;
    const auto iv = cursor.take(iv_size);
    if (!iv) return std::nullopt;
    entry.iv = CencIv::of(*iv);
    if (!with_subsamples) return entry;
    const auto count = cursor.be16();
    if (!count || *count > cursor.remaining() / kSubsampleBytes) return std::nullopt;
    for (std::uint16_t i = 0; i < *count; ++i) {
        const auto clear = cursor.be16();
        const auto protected_bytes = cursor.be(4);
        entry.subsamples.push_back({*clear, static_cast<std::uint32_t>(*protected_bytes)});
    }
    return entry;
}

}  // namespace

std::vector<SencEntry> parse_senc(std::span<const std::uint8_t> payload,
                                  std::uint8_t per_sample_iv_size) {
    std::vector<SencEntry> entries;
    if (payload.size() < 8) return entries;
    const bool with_subsamples = (payload[3] & kSubsampleFlag) != 0;
    ByteReader cursor(payload.subspan(4));
    const std::uint64_t declared = *cursor.be(4);
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(declared, kMaxFragmentSamples));

    // An entry of no bytes carries nothing that the absence of an entry does not say, and only
    // the declared count would decide how many there are: none are made.
    const std::size_t smallest_entry = per_sample_iv_size + (with_subsamples ? 2u : 0u);
    if (smallest_entry == 0) return entries;
    entries.reserve(std::min(count, cursor.remaining() / smallest_entry));

    while (entries.size() < count) {
        auto entry = read_entry(cursor, per_sample_iv_size, with_subsamples);
        if (!entry) break;
        entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace tavrinel::container::isobmff
