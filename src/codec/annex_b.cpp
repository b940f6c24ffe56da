/*
 * Finds start codes by letting a block scan jump over stretches without a zero pair and testing
 * byte by byte only from the block where it stops. The iterator searches twice per unit: for the
 * code in front of it, then for the code that ends it.
 */
#include "codec/annex_b.hpp"

#include <algorithm>

#include "codec/zero_pair_scan.hpp"

namespace tavrinel::codec {

std::optional<StartCode> find_start_code(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* const data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t block = 0;
    while (block + 2 < size) {
        block = skip_blocks_without_zero_pair(bytes, block);
        // Codes may begin anywhere in the block; their last bytes may lie past it.
        const std::size_t end = std::min(size, block + kZeroPairBlock + 2);
        for (std::size_t at = block; at + 2 < end; ++at) {
            if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1) continue;
            if (at > 0 && data[at - 1] == 0) return StartCode{at - 1, 4};
            return StartCode{at, 3};
        }
        block += kZeroPairBlock;
    }
    return std::nullopt;
}

bool starts_with_annex_b(std::span<const std::uint8_t> bytes) {
    const auto code = find_start_code(bytes);
    return code && code->offset == 0;
}

std::optional<std::span<const std::uint8_t>> AnnexBNalIter::next() {
    while (position_ < input_.size()) {
        const auto code = find_start_code(input_.subspan(position_));
        if (!code) {
            position_ = input_.size();
            return std::nullopt;
        }
        const std::size_t begin = position_ + code->end();
        const auto following = find_start_code(input_.subspan(begin));
        const std::size_t end = following ? begin + following->offset : input_.size();
        // Stopping on the following code, not after it, lets the next search find it as an opening
        // code. For 00 00 01 00 00 01 65 the first pass has begin and end both 3, so it loops and
        // then returns 65.
        position_ = end;
        if (end > begin) return input_.subspan(begin, end - begin);
    }
    return std::nullopt;
}

}  // namespace tavrinel::codec
