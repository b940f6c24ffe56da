/*
 * Splits one AAC frame into raw payload and decoder config: it tests the sync bits, sizes the
 * header from its CRC flag and repacks three header fields. Input that fails a test is copied
 * whole.
 */
#include "codec/adts.hpp"

#include <array>

namespace tavrinel::codec {

namespace {

constexpr std::size_t kHeaderSize = 7;
constexpr std::size_t kHeaderWithCrcSize = 9;

bool is_adts(std::span<const std::uint8_t> frame) {
    return frame.size() >= kHeaderSize && frame[0] == 0xFF && frame[1] >= 0xF0;
}

// audioObjectType profile + 1, then the frequency index and channel configuration; frame length
// 1024, no core coder, no extension.
Bytes audio_specific_config(std::span<const std::uint8_t> header) {
    const unsigned profile = header[2] >> 6;
    const unsigned frequency_index = (header[2] >> 2) & 0x0F;
    const unsigned channels = ((header[2] & 0x01) << 2) | (header[3] >> 6);
    // The bytes hold 5 bits of object type, 4 of frequency index and 4 of channels, so the index
    // straddles them. Profile 1, index 4 and 2 channels give 0x12 0x10.
    const std::array<std::uint8_t, 2> config = {
        static_cast<std::uint8_t>(((profile + 1) << 3) | (frequency_index >> 1)),
        static_cast<std::uint8_t>(((frequency_index & 1) << 7) | (channels << 3))};
    return Bytes::copy_of(config);
}

}  // namespace

ConvertedPayload adts_header_to_audio_specific_config(std::span<const std::uint8_t> frame) {
    if (!is_adts(frame)) return {Bytes::copy_of(frame), std::nullopt};
    const bool protection_absent = (frame[1] & 0x01) != 0;
    const std::size_t header_size = protection_absent ? kHeaderSize : kHeaderWithCrcSize;
    // is_adts vouches for 7 bytes only; without this test subspan could start past the end of a 7-
    // or 8-byte frame.
    if (frame.size() < header_size) return {Bytes::copy_of(frame), std::nullopt};
    return {Bytes::copy_of(frame.subspan(header_size)), audio_specific_config(frame)};
}

}  // namespace tavrinel::codec
