// The block scanners behind the start-code search, each held to a byte-by-byte reading.

#include "codec/zero_pair_scan.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tavrinel::codec {
namespace {

// The first block from `from` with a zero pair among its positions, or where the blocks run out.
std::size_t expected_stop(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    std::size_t block = from;
    for (; block + kZeroPairBlock + 1 <= bytes.size(); block += kZeroPairBlock) {
        for (std::size_t at = block; at < block + kZeroPairBlock; ++at) {
            if (bytes[at] == 0 && bytes[at + 1] == 0) return block;
        }
    }
    return block;
}

TEST(ZeroPairScan, EveryScannerStopsAtTheFirstBlockHoldingAPair) {
    for (const auto scanner : zero_pair_scanners_on_this_processor()) {
        SCOPED_TRACE(static_cast<int>(scanner));
        // Zeros at every other byte: many zeros, no pair, until one is planted.
        for (const std::size_t size : {std::size_t{64}, std::size_t{65}, std::size_t{260}}) {
            for (std::size_t pair = 0; pair + 1 < size; ++pair) {
                std::vector<std::uint8_t> bytes(size);
                for (std::size_t i = 0; i < size; ++i) bytes[i] = i % 2 == 0 ? 0x00 : 0xA5;
                bytes[pair] = 0;
                bytes[pair + 1] = 0;
                for (const std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{63}}) {
                    ASSERT_EQ(skip_blocks_without_zero_pair(scanner, bytes, from),
                              expected_stop(bytes, from))
                        << "size " << size << ", pair at " << pair << ", from " << from;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tavrinel::codec
