#pragma once
// The most-significant-bit-first reader of every H.264 syntax, with exp-Golomb codes. It borrows
// the bytes it reads. A read that runs past the end fails with Truncated and leaves the position
// at the end of the data; a failed read is never followed by another.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "codec/h264/h264_error.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::h264 {

// The position of the rbsp_stop_one_bit (the last 1 bit of the data), or 0 when there is none.
std::uint64_t rbsp_stop_bit(std::span<const std::uint8_t> data);

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::uint64_t position() const { return position_; }
    std::uint64_t size_in_bits() const { return std::uint64_t{data_.size()} * 8; }
    std::uint64_t bits_left() const { return size_in_bits() - position_; }
    std::span<const std::uint8_t> data() const { return data_; }

    // The last 32 of the n bits read (n above 32 shifts the first ones out); n = 0 reads nothing.
    Result<std::uint32_t, H264Error> read_bits(std::uint32_t n);
    Result<bool, H264Error> read_flag();
    // ue(v): at most 31 leading zeros, so at most 2^32 - 2.
    Result<std::uint32_t, H264Error> read_ue();
    // se(v): 0, 1, -1, 2, -2, ... from the ue value.
    Result<std::int32_t, H264Error> read_se();

    // True while syntax remains before the stop bit (the last 1 bit of the data).
    bool more_rbsp_data() const;
    // Moves to the next byte boundary (stays on one).
    void align_to_byte() { position_ = (position_ + 7) & ~std::uint64_t{7}; }

    // The next 32 bits, zero bits standing in for those past the end; the fast path of the
    // variable-length code readers, which check bits_left() before they skip().
    std::uint32_t peek32() const {
        const std::uint64_t byte = position_ >> 3;
        if (byte + 8 <= data_.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, data_.data() + byte, 8);
            if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
            return static_cast<std::uint32_t>((word << (position_ & 7)) >> 32);
        }
        return peek32_near_end();
    }
    void skip(std::uint64_t n) { position_ += n; }
    // Moves to the end of the data and answers Truncated.
    H264Error truncate() {
        position_ = size_in_bits();
        return H264Error::Truncated;
    }

private:
    std::uint32_t peek32_near_end() const;

    std::span<const std::uint8_t> data_;
    std::uint64_t position_ = 0;
};

}  // namespace tavrinel::codec::h264
