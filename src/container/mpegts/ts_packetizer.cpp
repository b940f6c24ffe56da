/*
 * Works out how many packets the payload needs, grows the output once, then fills each 188-byte
 * slot in place. The split leaves every packet with exactly 184 bytes of adaptation field plus
 * payload, so room the payload doesn't use becomes stuffing. The caller's continuity counter
 * advances as packets are written and must be kept between calls for the same PID.
 */
#include "container/mpegts/ts_packetizer.hpp"

#include <algorithm>
#include <cstring>

#include "core/fault.hpp"

namespace tavrinel::container::mpegts {

namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kRoom = kTsPacketSize - kHeaderSize;  // 184
constexpr std::uint8_t kRandomAccess = 0x40;

// One packet at `at`: header, an adaptation field of `adaptation` bytes (its length byte
// included; none when 0) and the payload bytes.
void write_packet(std::uint8_t* at, std::uint16_t pid, bool unit_start, std::uint8_t& counter,
                  std::size_t adaptation, std::uint8_t flags,
                  std::span<const std::uint8_t> payload) {
    TAV_CHECK(adaptation + payload.size() == kRoom);
    at[0] = kSyncByte;
    at[1] = static_cast<std::uint8_t>((unit_start ? 0x40 : 0x00) | (pid >> 8));
    at[2] = static_cast<std::uint8_t>(pid);
    at[3] = static_cast<std::uint8_t>(counter | 0x10 | (adaptation > 0 ? 0x20 : 0x00));
    counter = static_cast<std::uint8_t>((counter + 1) & 0x0F);
    std::uint8_t* field = at + kHeaderSize;
    // The length byte doesn't count itself, so one spare byte becomes a field of length 0 with no
    // flags, as when 183 payload bytes are left.
    if (adaptation >= 1) field[0] = static_cast<std::uint8_t>(adaptation - 1);
    if (adaptation >= 2) {
        field[1] = flags;
        std::memset(field + 2, 0xFF, adaptation - 2);
    }
    if (!payload.empty()) std::memcpy(field + adaptation, payload.data(), payload.size());
}

}  // namespace

void packetize_ts(std::uint16_t pid, std::uint8_t& continuity_counter,
                  std::span<const std::uint8_t> payload, bool keyframe,
                  std::vector<std::uint8_t>& out) {
    TAV_CHECK(pid <= kMaxPid && continuity_counter <= 0x0F);
    // A keyframe's first packet keeps two bytes for the adaptation field and its flags.
    const std::size_t first_room = keyframe ? kRoom - 2 : kRoom;
    const std::size_t first = std::min(first_room, payload.size());
    const std::size_t rest = payload.size() - first;
    // At least one packet is written, even for an empty payload, and the rest is rounded up. A
    // keyframe of 183 bytes puts 182 in the first packet and 1 in a second, whose adaptation field
    // takes 183.
    const std::size_t packets = 1 + (rest + kRoom - 1) / kRoom;

    const std::size_t start = out.size();
    out.resize(start + packets * kTsPacketSize);
    // Taken after the resize, which may move the storage; for the same reason payload must not
    // point into out.
    std::uint8_t* at = out.data() + start;

    const std::size_t first_adaptation = rest > 0 ? kRoom - first_room : kRoom - first;
    write_packet(at, pid, true, continuity_counter, first_adaptation, keyframe ? kRandomAccess : 0,
                 payload.first(first));
    std::size_t done = first;
    while (done < payload.size()) {
        at += kTsPacketSize;
        const std::size_t size = std::min(payload.size() - done, kRoom);
        write_packet(at, pid, false, continuity_counter, kRoom - size, 0,
                     payload.subspan(done, size));
        done += size;
    }
}

}  // namespace tavrinel::container::mpegts
