#include "codec/h264/bit_reader.hpp"

namespace tavrinel::codec::h264 {

namespace {

constexpr unsigned kMaxLeadingZeros = 31;

}  // namespace

std::uint32_t BitReader::peek32_near_end() const {
    std::uint64_t word = 0;
    const std::uint64_t byte = position_ >> 3;
    for (std::uint64_t i = 0; i < 8; ++i) {
        word <<= 8;
        if (byte + i < data_.size()) word |= data_[byte + i];
    }
    return static_cast<std::uint32_t>((word << (position_ & 7)) >> 32);
}

Result<std::uint32_t, H264Error> BitReader::read_bits(std::uint32_t n) {
    if (n == 0) return std::uint32_t{0};
    if (n > bits_left()) return Err(truncate());
    if (n > 32) position_ += n - 32;
    const unsigned count = n > 32 ? 32 : n;
    const std::uint32_t value = peek32() >> (32 - count);
    position_ += count;
    return value;
}

Result<bool, H264Error> BitReader::read_flag() {
    if (bits_left() == 0) return Err(truncate());
    const bool bit = (peek32() >> 31) != 0;
    ++position_;
    return bit;
}

Result<std::uint32_t, H264Error> BitReader::read_ue() {
    const std::uint32_t next = peek32();
    const std::uint64_t available = bits_left();
    const unsigned zeros = static_cast<unsigned>(std::countl_zero(next));
    if (zeros > kMaxLeadingZeros || zeros >= available) {
        // Every bit up to the end of the data, or 32 of them, is zero.
        if (available < kMaxLeadingZeros + 1) return Err(truncate());
        position_ += kMaxLeadingZeros + 1;
        return Err(H264Error::ExpGolombOutOfRange);
    }
    if (2 * std::uint64_t{zeros} + 1 > available) return Err(truncate());
    position_ += zeros + 1;
    const std::uint32_t suffix = zeros == 0 ? 0 : peek32() >> (32 - zeros);
    position_ += zeros;
    return static_cast<std::uint32_t>(((std::uint64_t{1} << zeros) - 1) + suffix);
}

Result<std::int32_t, H264Error> BitReader::read_se() {
    const auto code = read_ue();
    if (!code) return Err(code.error());
    const std::uint32_t k = *code;
    if (k & 1) return static_cast<std::int32_t>((std::uint64_t{k} + 1) / 2);
    return -static_cast<std::int32_t>(k / 2);
}

std::uint64_t rbsp_stop_bit(std::span<const std::uint8_t> data) {
    std::size_t last = data.size();
    while (last > 0 && data[last - 1] == 0) --last;
    if (last == 0) return 0;
    const auto trailing = static_cast<unsigned>(std::countr_zero(data[last - 1]));
    return std::uint64_t{last} * 8 - 1 - trailing;
}

bool BitReader::more_rbsp_data() const { return position_ < rbsp_stop_bit(data_); }

}  // namespace tavrinel::codec::h264
