#pragma once
// One packet held by a replay ring or a replay clip: its times and flags, and its bytes, either
// held in a shared buffer (in-memory ring) or as a reference to where the host stored them.

#include <cstdint>
#include <optional>
#include <utility>

#include "core/media_packet.hpp"

namespace tavrinel::container::replay {

enum class ReplayMode : std::uint8_t { InMemory = 0, Stored = 1 };

// Where the host keeps a packet's bytes. The ring never reads them; it only keeps, counts and
// hands back the reference.
struct StoredPacketRef {
    std::int32_t store_id = 0;
    std::uint64_t offset = 0;
    std::uint32_t size = 0;

    friend bool operator==(const StoredPacketRef&, const StoredPacketRef&) = default;
};

struct ReplayPacket {
    // Held bytes: the packet as pushed, its payload shared, never copied.
    ReplayPacket(MediaPacket held) : packet(std::move(held)) {}
    // Stored bytes: the packet's payload stays empty and the reference says where they are.
    ReplayPacket(MediaPacket times, StoredPacketRef ref) : packet(std::move(times)), stored(ref) {
        packet.payload = {};
    }

    // The number of bytes the packet counts toward a byte budget.
    std::uint64_t size() const { return stored ? stored->size : packet.payload.size(); }

    MediaPacket packet;
    std::optional<StoredPacketRef> stored;
};

}  // namespace tavrinel::container::replay
