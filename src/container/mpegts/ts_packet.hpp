#pragma once
// The fields of one 188-byte transport packet that the reader uses. The transport_error_indicator,
// scrambling control, continuity_counter and every adaptation-field flag but the
// random_access_indicator (the PCR included) are not read.

#include <cstddef>
#include <cstdint>
#include <span>

#include "container/mpegts/ts_packetizer.hpp"
#include "core/byte_reader.hpp"

namespace tavrinel::container::mpegts {

struct TsPacketView {
    bool unit_start = false;  // payload_unit_start_indicator
    std::uint16_t pid = 0;
    bool random_access = false;
    std::span<const std::uint8_t> payload;  // empty when the packet carries none
};

// The packet's first byte is the sync byte; the caller has checked it.
inline TsPacketView read_ts_packet(std::span<const std::uint8_t, kTsPacketSize> packet) {
    TsPacketView view;
    view.unit_start = (packet[1] & 0x40) != 0;
    view.pid = static_cast<std::uint16_t>(load_be16(packet, 1) & 0x1FFF);
    std::size_t payload_at = 4;
    if ((packet[3] & 0x20) != 0) {
        // An adaptation_field_length past the packet is taken as filling it.
        const std::size_t length = packet[4] < 183 ? packet[4] : 183;
        view.random_access = length != 0 && (packet[5] & 0x40) != 0;
        payload_at = 5 + length;
    }
    if ((packet[3] & 0x10) != 0)
        view.payload = std::span<const std::uint8_t>(packet).subspan(payload_at);
    return view;
}

}  // namespace tavrinel::container::mpegts
