#pragma once
// The AudioSpecificConfig inside an 'esds' box, found by walking its descriptors.

#include <cstdint>
#include <optional>
#include <span>

namespace tavrinel::container::isobmff {

// The esds payload (after the box header): version and flags, then the ES_Descriptor (tag 3),
// whose DecoderConfigDescriptor (tag 4) holds the DecoderSpecificInfo (tag 5). Each descriptor's
// size is in the expandable form (one to four bytes of seven bits) and is cut at the end of the
// descriptor that holds it. None when a descriptor is missing or the DecoderSpecificInfo is
// empty.
std::optional<std::span<const std::uint8_t>> audio_specific_config(std::span<const std::uint8_t> esds);

}  // namespace tavrinel::container::isobmff
