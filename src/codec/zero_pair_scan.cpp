/*
 * Three versions of one loop step over 64-byte blocks until a block contains two neighbouring zero
 * bytes, or until fewer than 65 bytes remain. Without a scanner argument, the entry point takes
 * AVX2 or SSE2 by what the processor reports, and the portable loop in builds without x86 support;
 * with one, it runs the version asked for, so that their answers can be compared. The result is
 * the start of a block, not the position of the pair, so a caller has to search on from there byte
 * by byte.
 */
#include "codec/zero_pair_scan.hpp"

#include "core/fault.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAVRINEL_X86_SIMD 1
#include <immintrin.h>
#else
#define TAVRINEL_X86_SIMD 0
#endif

namespace tavrinel::codec {

namespace {

// A block holds a zero pair exactly when some (byte | next byte) is zero; the minimum over the
// block finds one without a branch per byte. Every variant reads the block and one byte more.

std::size_t skip_portable(const std::uint8_t* data, std::size_t size, std::size_t at) {
    // The extra byte is the right-hand neighbour of the block's last byte: with 65 bytes left,
    // offsets 0 to 64 are read, and with 64 left the block is not touched.
    for (; at + kZeroPairBlock + 1 <= size; at += kZeroPairBlock) {
        std::uint8_t lowest = 0xFF;
        for (std::size_t i = 0; i < kZeroPairBlock; ++i) {
            const auto ored = static_cast<std::uint8_t>(data[at + i] | data[at + i + 1]);
            lowest = ored < lowest ? ored : lowest;
        }
        if (lowest == 0) break;
    }
    return at;
}

#if TAVRINEL_X86_SIMD

// Covers 16 pairs by reading 17 bytes. The loads are unaligned because p and p + 1 cannot both be
// aligned.
inline __m128i ored_sse2(const std::uint8_t* p) {
    return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)));
}

std::size_t skip_sse2(const std::uint8_t* data, std::size_t size, std::size_t at) {
    const __m128i zero = _mm_setzero_si128();
    for (; at + kZeroPairBlock + 1 <= size; at += kZeroPairBlock) {
        const auto* p = data + at;
        const __m128i lowest = _mm_min_epu8(_mm_min_epu8(ored_sse2(p), ored_sse2(p + 16)),
                                            _mm_min_epu8(ored_sse2(p + 32), ored_sse2(p + 48)));
        // The compare turns each zero byte of the minimum into 0xFF and the mask collects the top
        // bits, so any set bit means a pair somewhere in the block.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(lowest, zero)) != 0) break;
    }
    return at;
}

// The target attribute allows AVX2 instructions in this function alone, so it may be reached only
// after has_avx2 has answered true.
__attribute__((target("avx2"))) inline __m256i ored_avx2(const std::uint8_t* p) {
    return _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)));
}

__attribute__((target("avx2"))) std::size_t skip_avx2(const std::uint8_t* data, std::size_t size,
                                                      std::size_t at) {
    const __m256i zero = _mm256_setzero_si256();
    for (; at + kZeroPairBlock + 1 <= size; at += kZeroPairBlock) {
        const __m256i lowest = _mm256_min_epu8(ored_avx2(data + at), ored_avx2(data + at + 32));
        const __m256i pairs = _mm256_cmpeq_epi8(lowest, zero);
        // testz answers 1 when no bit is set, so its negation means that at least one position
        // compared equal to zero.
        if (!_mm256_testz_si256(pairs, pairs)) break;
    }
    return at;
}

// Asked once: the processor does not change under a running process.
bool has_avx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

#endif

}  // namespace

std::vector<ZeroPairScanner> zero_pair_scanners_on_this_processor() {
    std::vector<ZeroPairScanner> scanners = {ZeroPairScanner::Portable};
#if TAVRINEL_X86_SIMD
    scanners.push_back(ZeroPairScanner::Sse2);  // part of every x86-64 processor
    if (has_avx2()) scanners.push_back(ZeroPairScanner::Avx2);
#endif
    return scanners;
}

std::size_t skip_blocks_without_zero_pair(ZeroPairScanner scanner,
                                          std::span<const std::uint8_t> bytes, std::size_t from) {
    switch (scanner) {
        case ZeroPairScanner::Portable: return skip_portable(bytes.data(), bytes.size(), from);
#if TAVRINEL_X86_SIMD
        case ZeroPairScanner::Sse2: return skip_sse2(bytes.data(), bytes.size(), from);
        case ZeroPairScanner::Avx2:
            // Executing AVX2 code on a processor without it would end in an illegal instruction,
            // so a wrong request becomes a fault first.
            TAV_CHECK(has_avx2());
            return skip_avx2(bytes.data(), bytes.size(), from);
#endif
        default: raise_fault("zero-pair scanner not built for this processor");
    }
}

std::size_t skip_blocks_without_zero_pair(std::span<const std::uint8_t> bytes, std::size_t from) {
#if TAVRINEL_X86_SIMD
    return has_avx2() ? skip_avx2(bytes.data(), bytes.size(), from)
                      : skip_sse2(bytes.data(), bytes.size(), from);
#else
    return skip_portable(bytes.data(), bytes.size(), from);
#endif
}

}  // namespace tavrinel::codec
