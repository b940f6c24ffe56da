#pragma once
// What the access-unit and ADTS conversions give back.

#include <optional>

#include "core/bytes.hpp"

namespace tavrinel::codec {

struct ConvertedPayload {
    Bytes payload;
    // An avcC or hvcC record, or an AudioSpecificConfig, when the input carried what one needs.
    std::optional<Bytes> config;
};

}  // namespace tavrinel::codec
