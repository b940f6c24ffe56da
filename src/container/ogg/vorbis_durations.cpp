/*
 * Finds each Vorbis packet's duration from the block size of its mode. The setup header stores its
 * mode table last and gives no offsets, so the parser walks through the codebooks, time entries,
 * floors, residues and mappings bit by bit just to reach it. VorbisDurations keeps the resulting
 * block flags, the two block sizes and the previous packet's block size, so the setup header must
 * come before the audio and packets must arrive in order.
 */
#include "container/ogg/vorbis_durations.hpp"

#include <algorithm>
#include <bit>
#include <string_view>

#include "core/fault.hpp"

namespace tavrinel::container::ogg {
namespace {

constexpr std::uint8_t kSetupHeaderType = 5;
constexpr std::string_view kVorbis = "vorbis";
constexpr std::size_t kHeaderPreambleSize = 7;  // packet type and "vorbis"
constexpr std::uint32_t kCodebookSync = 0x564342;
// Block sizes are powers of two from 64 to 8192.
constexpr unsigned kMinBlockExponent = 6;
constexpr unsigned kMaxBlockExponent = 13;

// Vorbis packs its fields least significant bit first. Reading past the end gives zero bits and
// marks the reader overrun; every loop below stops on it, so no declared count runs away.
class LsbBitReader {
public:
    explicit LsbBitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool overrun() const { return overrun_; }

    // The next `count` bits (at most 32).
    std::uint32_t read(unsigned count) {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count && i < 32; ++i) {
            const std::size_t byte = position_ / 8;
            // Bits already gathered for this value are dropped too, so a field cut off by the end
            // reads as 0.
            if (byte >= bytes_.size()) {
                overrun_ = true;
                return 0;
            }
            // Fields may cross bytes. From 0xB4, 0x01 a read of 4 bits gives 4, and a read of 6
            // then takes 11 from the high half and 1 << 4 from the next byte, giving 27.
            value |= ((bytes_[byte] >> (position_ % 8)) & 1u) << i;
            ++position_;
        }
        return value;
    }

    void skip(std::uint64_t count) {
        // position_ stays at or before the end, so this cannot wrap. Comparing with what remains
        // also avoids adding a huge count to position_.
        const std::uint64_t remaining = bytes_.size() * std::uint64_t{8} - position_;
        if (count > remaining) {
            overrun_ = true;
            position_ = bytes_.size() * 8;
            return;
        }
        position_ += static_cast<std::size_t>(count);
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool overrun_ = false;
};

// The number of bits needed to write `value`: ilog(0) = 0, ilog(1) = 1, ilog(4) = 3.
unsigned ilog(std::uint32_t value) {
    unsigned bits = 0;
    for (; value != 0; value >>= 1) ++bits;
    return bits;
}

// base^exponent > limit, without overflowing.
bool power_exceeds(std::uint64_t base, std::uint32_t exponent, std::uint64_t limit) {
    if (base <= 1) return base > limit;
    std::uint64_t product = 1;
    for (std::uint32_t i = 0; i < exponent; ++i) {
        // The product is at most limit before each step. With the caller's limit below 2^24 and
        // base at most 2^24 it stays under 2^48, and a base of 2 or more ends the loop within 24
        // rounds.
        product *= base;
        if (product > limit) return true;
    }
    return product > limit;
}

// The greatest r with r^dimensions <= entries: the value count of a lookup type 1 codebook.
std::uint64_t lookup1_values(std::uint32_t entries, std::uint32_t dimensions) {
    std::uint64_t r = 0;
    std::uint64_t step = std::uint64_t{1} << 24;  // entries < 2^24, so r < 2^24
    // Builds r from its highest bit down, keeping each bit that still fits. For 81 entries and 4
    // dimensions, 4 is too large, 2 is kept and 3^4 = 81 fits, so r is 3; for 80 entries it is 2.
    // Dimensions must not be 0, as the power would then stay at 1.
    for (; step != 0; step >>= 1) {
        if (!power_exceeds(r + step, dimensions, entries)) r += step;
    }
    return r;
}

bool skip_codebook(LsbBitReader& bits) {
    if (bits.read(24) != kCodebookSync) return false;
    const std::uint32_t dimensions = bits.read(16);
    const std::uint32_t entries = bits.read(24);
    if (bits.read(1) == 0) {  // not ordered: one length per entry
        const bool sparse = bits.read(1) != 0;
        for (std::uint32_t entry = 0; entry < entries && !bits.overrun(); ++entry) {
            // In a sparse book a flag precedes each entry, and an unused entry has no length
            // field.
            if (!sparse || bits.read(1) != 0) bits.read(5);
        }
    } else {  // ordered: runs of entries of increasing length
        bits.read(5);
        std::uint32_t entry = 0;
        while (entry < entries && !bits.overrun()) {
            // The width shrinks with the entries left: of 8 entries the first run is read in 4
            // bits, and after a run of 5 the remaining 3 need only 2 bits. Even a run of zero uses
            // up bits, so the loop ends at the latest on overrun.
            entry += bits.read(ilog(entries - entry));
            // Must come before the next round, where entries - entry would wrap.
            if (entry > entries) return false;
        }
    }
    const std::uint32_t lookup_type = bits.read(4);
    if (lookup_type == 0) return !bits.overrun();
    if (lookup_type > 2 || dimensions == 0) return false;
    bits.skip(64);  // minimum and delta values
    const std::uint32_t value_bits = bits.read(4) + 1;
    bits.read(1);  // sequence flag
    // The 64-bit product matters for type 2: 24 bits of entries times 16 bits of dimensions can
    // need 40 bits.
    const std::uint64_t values = lookup_type == 1 ? lookup1_values(entries, dimensions)
                                                  : std::uint64_t{entries} * dimensions;
    bits.skip(values * value_bits);
    return !bits.overrun();
}

bool skip_floor(LsbBitReader& bits) {
    const std::uint32_t type = bits.read(16);
    if (type == 0) {
        bits.skip(8 + 16 + 16 + 6 + 8);  // order, rate, bark map size, amplitude bits and offset
        const std::uint32_t books = bits.read(4) + 1;
        bits.skip(std::uint64_t{books} * 8);
        return !bits.overrun();
    }
    if (type != 1) return false;
    const std::uint32_t partitions = bits.read(5);
    // The field widths bound the indexes: 5 bits give at most 31 partitions and 4 bits a class of
    // at most 15, so both arrays fit without a check.
    std::array<std::uint32_t, 32> partition_class{};
    std::uint32_t max_class = 0;
    for (std::uint32_t p = 0; p < partitions; ++p) {
        partition_class[p] = bits.read(4);
        max_class = std::max(max_class, partition_class[p]);
    }
    std::array<std::uint32_t, 16> class_dimensions{};
    for (std::uint32_t c = 0; c <= max_class; ++c) {
        class_dimensions[c] = bits.read(3) + 1;
        const std::uint32_t subclasses = bits.read(2);
        if (subclasses != 0) bits.read(8);  // master book
        // There are 2^subclasses book numbers of 8 bits, so a subclasses value of 2 skips 32 bits
        // after the master book.
        bits.skip((std::uint64_t{1} << subclasses) * 8);
    }
    bits.read(2);  // multiplier
    const std::uint32_t range_bits = bits.read(4);
    for (std::uint32_t p = 0; p < partitions; ++p) {
        // A partition stores one position per dimension of its class; 3 dimensions at 7 range bits
        // take 21 bits.
        bits.skip(std::uint64_t{class_dimensions[partition_class[p]]} * range_bits);
    }
    return !bits.overrun();
}

bool skip_residue(LsbBitReader& bits) {
    if (bits.read(16) > 2) return false;
    bits.skip(24 + 24 + 24);  // begin, end, partition size
    const std::uint32_t classifications = bits.read(6) + 1;
    bits.read(8);  // classbook
    std::uint64_t books = 0;
    for (std::uint32_t c = 0; c < classifications; ++c) {
        // The low three bits are present in each class, the upper five only when the flag is set.
        // Each set bit stands for one 8-bit book number: low 5 and high 2 make 21, binary 10101,
        // hence three books.
        std::uint32_t cascade = bits.read(3);
        if (bits.read(1) != 0) cascade |= bits.read(5) << 3;
        books += static_cast<std::uint64_t>(std::popcount(cascade));
    }
    bits.skip(books * 8);
    return !bits.overrun();
}

bool skip_mapping(LsbBitReader& bits, std::uint8_t channels) {
    if (bits.read(16) != 0) return false;
    const std::uint32_t submaps = bits.read(1) != 0 ? bits.read(4) + 1 : 1;
    if (bits.read(1) != 0) {
        const std::uint32_t steps = bits.read(8) + 1;
        // Each step names two channels. With 6 channels ilog(5) = 3, so a step takes 6 bits; with
        // one channel it takes none. The caller has ruled out 0 channels, which would wrap here.
        bits.skip(std::uint64_t{steps} * 2 * ilog(channels - 1u));  // magnitude and angle
    }
    if (bits.read(2) != 0) return false;  // reserved
    if (submaps > 1) bits.skip(std::uint64_t{channels} * 4);
    bits.skip(std::uint64_t{submaps} * (8 + 8 + 8));  // time config, floor, residue
    return !bits.overrun();
}

// Skips a list of items preceded by its count less one; answers the count, or none as soon as
// an item is malformed.
template <class SkipOne>
std::optional<std::uint32_t> skip_items(LsbBitReader& bits, unsigned count_bits,
                                        SkipOne&& skip_one) {
    const std::uint32_t count = bits.read(count_bits) + 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Zero bits read past the end would pass as valid time entries, so overrun is tested
        // before each item. An overrun inside the last item is caught by the next list or by the
        // closing check.
        if (bits.overrun() || !skip_one()) return std::nullopt;
    }
    return count;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> vorbis_mode_block_flags(
    std::span<const std::uint8_t> setup, std::uint8_t channels) {
    if (channels == 0 || setup.size() < kHeaderPreambleSize || setup[0] != kSetupHeaderType ||
        !std::ranges::equal(setup.subspan(1, kVorbis.size()), kVorbis)) {
        return std::nullopt;
    }
    LsbBitReader bits(setup.subspan(kHeaderPreambleSize));
    // The order of these lists is the order in the header. One bit too many or too few in any of
    // them shifts everything after it, including the block flags.
    if (!skip_items(bits, 8, [&] { return skip_codebook(bits); })) return std::nullopt;
    if (!skip_items(bits, 6, [&] { return bits.read(16) == 0; })) return std::nullopt;  // time
    if (!skip_items(bits, 6, [&] { return skip_floor(bits); })) return std::nullopt;
    if (!skip_items(bits, 6, [&] { return skip_residue(bits); })) return std::nullopt;
    // This count is kept because each mode must name a mapping that exists.
    const auto mappings = skip_items(bits, 6, [&] { return skip_mapping(bits, channels); });
    if (!mappings) return std::nullopt;
    std::vector<std::uint8_t> block_flags;
    const auto modes = skip_items(bits, 6, [&] {
        block_flags.push_back(static_cast<std::uint8_t>(bits.read(1)));
        const std::uint32_t window_type = bits.read(16);
        const std::uint32_t transform_type = bits.read(16);
        return window_type == 0 && transform_type == 0 && bits.read(8) < *mappings;
    });
    if (!modes || bits.read(1) != 1 || bits.overrun()) return std::nullopt;  // framing bit
    return block_flags;
}

VorbisDurations::VorbisDurations(std::span<const std::uint8_t> identification)
    : channels_(at(identification, 11)) {
    TAV_CHECK(identification.size() >= 30);
    // One byte holds both exponents, the short block in the low half: 0xB8 gives 8 and 11, so
    // blocks of 256 and 2048. Exponents out of range or in the wrong order leave block_sizes_
    // empty, and audio packets then last 0.
    const unsigned short_exponent = identification[28] & 0x0Fu;
    const unsigned long_exponent = identification[28] >> 4;
    if (short_exponent >= kMinBlockExponent && long_exponent <= kMaxBlockExponent &&
        short_exponent <= long_exponent) {
        block_sizes_ = {std::int64_t{1} << short_exponent, std::int64_t{1} << long_exponent};
    }
}

std::int64_t VorbisDurations::next(std::span<const std::uint8_t> packet) {
    if (packet.empty()) return 0;  // an empty packet decodes to nothing and changes nothing
    if ((packet[0] & 1) != 0) {    // a header packet
        if (packet[0] == kSetupHeaderType) {
            // A malformed setup header leaves the table empty, the same state as before any setup
            // header was read.
            mode_block_flags_ =
                vorbis_mode_block_flags(packet, channels_).value_or(std::vector<std::uint8_t>{});
        }
        return 0;
    }
    // An empty table must stop here, or size() - 1 below would wrap.
    if (!block_sizes_ || mode_block_flags_.empty()) return 0;
    LsbBitReader bits(packet);
    bits.read(1);  // packet type: audio
    // One mode needs no bits and two modes need one. Five modes need ilog(4) = 3 bits, which can
    // also say 5 to 7, hence the range check.
    const std::uint32_t mode =
        bits.read(ilog(static_cast<std::uint32_t>(mode_block_flags_.size() - 1)));
    if (bits.overrun() || mode >= mode_block_flags_.size()) return 0;
    const std::int64_t block_size = (*block_sizes_)[mode_block_flags_[mode]];
    // A block of 256 followed by one of 2048 gives 64 + 512 = 576 samples, and a further 2048
    // gives 1024. Packets refused above leave the previous size as it was.
    const std::int64_t duration =
        previous_block_size_ ? *previous_block_size_ / 4 + block_size / 4 : 0;
    previous_block_size_ = block_size;
    return duration;
}

}  // namespace tavrinel::container::ogg
