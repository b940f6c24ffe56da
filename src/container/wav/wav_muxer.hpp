#pragma once
// The WAV writer: gathers PCM bytes and, at finish, hands out one complete RIFF/WAVE file (a
// 16-byte fmt chunk and the data chunk, nothing else). After finish the writer is spent: pushing
// or finishing again is a caller's mistake that the export refuses before it gets here.

#include <cstdint>
#include <span>
#include <vector>

#include "container/wav/wav_error.hpp"
#include "container/wav/wav_format.hpp"
#include "core/bytes.hpp"
#include "core/result.hpp"

namespace tavrinel::container::wav {

// The most data bytes a file can hold with every size field exact: the RIFF size, 36 + data
// size + pad byte, must fit 32 bits.
inline constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36 - 1;

// Whether `adding` more bytes after `gathered` still fit kMaxDataBytes.
inline bool data_fits(std::uint64_t gathered, std::uint64_t adding) {
    return gathered <= kMaxDataBytes && adding <= kMaxDataBytes - gathered;
}

class WavMuxer {
public:
    explicit WavMuxer(WavFormat format) : format_(format) {}

    // Appends the bytes to the data. Bytes that would take the data past kMaxDataBytes are
    // refused whole, and what was gathered stays as it was.
    Status<WavError> push_packet(std::span<const std::uint8_t> bytes);

    // The complete file; the muxer is spent afterwards.
    Bytes finish();

    bool spent() const { return spent_; }

private:
    WavFormat format_;
    std::vector<std::uint8_t> data_;
    bool spent_ = false;
};

}  // namespace tavrinel::container::wav
