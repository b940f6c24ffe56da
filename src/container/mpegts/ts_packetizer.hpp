#pragma once
// Cuts one payload (a PES packet, or a pointer_field and a section) into 188-byte transport
// packets on one PID. Only the last packet is stuffed, through its adaptation field; a keyframe's
// first packet carries the random_access_indicator.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrinel::container::mpegts {

inline constexpr std::size_t kTsPacketSize = 188;
inline constexpr std::uint8_t kSyncByte = 0x47;
inline constexpr std::uint16_t kMaxPid = 0x1FFF;

// Appends the packets to out and advances the PID's 4-bit continuity counter once a packet.
void packetize_ts(std::uint16_t pid, std::uint8_t& continuity_counter,
                  std::span<const std::uint8_t> payload, bool keyframe,
                  std::vector<std::uint8_t>& out);

}  // namespace tavrinel::container::mpegts
