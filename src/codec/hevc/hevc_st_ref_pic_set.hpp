#pragma once
// A slice's own short-term reference picture set (no prediction from SPS-level sets), at most 8
// pictures each side: what the session's picture information has room for.

#include <array>
#include <cstdint>
#include <span>

#include "codec/h264/bit_reader.hpp"
#include "codec/hevc/hevc_syntax_error.hpp"
#include "core/fault.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::hevc {

inline constexpr std::size_t kMaxRpsPictures = 8;

struct HevcRpsEntry {
    std::int32_t delta_poc = 0;
    bool used_by_curr_pic = false;

    friend bool operator==(const HevcRpsEntry&, const HevcRpsEntry&) = default;
};

// Up to kMaxRpsPictures entries held inline.
class HevcRpsList {
public:
    std::span<const HevcRpsEntry> entries() const { return {entries_.data(), count_}; }
    std::size_t size() const { return count_; }
    void push_back(HevcRpsEntry entry) {
        TAV_CHECK(count_ < kMaxRpsPictures);
        entries_[count_++] = entry;
    }

    friend bool operator==(const HevcRpsList&, const HevcRpsList&) = default;

private:
    std::array<HevcRpsEntry, kMaxRpsPictures> entries_{};
    std::size_t count_ = 0;
};

struct HevcStRefPicSet {
    HevcRpsList negative;  // DeltaPocS0, nearest first
    HevcRpsList positive;  // DeltaPocS1, nearest first

    friend bool operator==(const HevcStRefPicSet&, const HevcStRefPicSet&) = default;
};

// st_ref_pic_set(num_short_term_ref_pic_sets) with no SPS-level sets, from inside a slice header.
Result<HevcStRefPicSet, HevcSyntaxError> parse_st_ref_pic_set(h264::BitReader& reader);

}  // namespace tavrinel::codec::hevc
