#pragma once
// AAC: one ADTS frame to its raw payload and a 2-byte AudioSpecificConfig.

#include <cstdint>
#include <span>

#include "codec/converted_payload.hpp"

namespace tavrinel::codec {

// When the input begins with an ADTS header (syncword, 7 bytes, or 9 with a CRC), the payload is
// everything after the header and the config the AudioSpecificConfig of its profile, sampling
// frequency index and channel configuration. The frame length field is not read: bytes of later
// frames stay in the payload. Anything else comes back as a copy, without config.
ConvertedPayload adts_header_to_audio_specific_config(std::span<const std::uint8_t> frame);

}  // namespace tavrinel::codec
