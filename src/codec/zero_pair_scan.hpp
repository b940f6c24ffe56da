#pragma once
// The fast part of the start-code search: skipping, a block at a time, over bytes in which no two
// zero bytes stand in a row. Compressed data almost never holds such a pair outside a start code
// (emulation prevention sees to it), so nearly all input is passed over here.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrinel::codec {

inline constexpr std::size_t kZeroPairBlock = 64;

// From `from`, the offset of the first block of kZeroPairBlock bytes that may hold a zero pair
// (its second byte may be the one after the block), or the first offset at which fewer than
// kZeroPairBlock + 1 bytes remain. Uses the widest vector unit the processor has.
std::size_t skip_blocks_without_zero_pair(std::span<const std::uint8_t> bytes, std::size_t from);

// The implementations behind it, so that tests can hold each to the same answers.
enum class ZeroPairScanner : std::uint8_t { Portable, Sse2, Avx2 };

std::vector<ZeroPairScanner> zero_pair_scanners_on_this_processor();

std::size_t skip_blocks_without_zero_pair(ZeroPairScanner scanner,
                                          std::span<const std::uint8_t> bytes, std::size_t from);

}  // namespace tavrinel::codec
