#pragma once
// Gathers the PES packets of each PID from the payloads of its transport packets. A PES packet
// starts at a packet with payload_unit_start_indicator and ends at the next one on its PID (or at
// finish). What it holds is bounded: one PES packet, and all of them together, counting the room
// reserved for them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "container/mpegts/pes.hpp"
#include "container/mpegts/ts_error.hpp"
#include "core/result.hpp"

namespace tavrinel::container::mpegts {

class PesGatherer {
public:
    // One PES packet gathered at most: far above the largest access unit an encoder makes (a 4K
    // intra picture at a very high rate is a few MiB). A longer one is dropped.
    static constexpr std::size_t kMaxPesBytes = std::size_t{16} << 20;
    // Room held at most for every PID together, so a PMT listing many streams cannot multiply
    // the bound above.
    static constexpr std::size_t kMaxGatheredBytes = std::size_t{64} << 20;

    // A packet that starts a PES packet: the PID's PES packet in progress is completed (answered,
    // or what was wrong with it) and the payload starts the next.
    Result<std::optional<TsPesPacket>, TsError> start(std::uint16_t pid, bool random_access,
                                                      std::span<const std::uint8_t> payload);

    // A packet that continues the PID's PES packet; passed over when none was started or the one
    // in progress was dropped. PesTooLarge when it grows past the bounds: it is then dropped.
    Status<TsError> add(std::uint16_t pid, std::span<const std::uint8_t> payload);

    // Every PES packet in progress, by ascending PID; those that cannot be read are left out.
    // Nothing is held afterwards.
    std::vector<TsPesPacket> finish();

private:
    struct Gathering {
        std::vector<std::uint8_t> bytes;
        bool random_access = false;
        bool dropped = false;       // the rest of this PES packet is passed over
        std::size_t last_size = 0;  // of the PID's previous PES packet: room to reserve
    };

    Gathering* find(std::uint16_t pid);
    Status<TsError> append(Gathering& gathering, std::span<const std::uint8_t> payload);
    bool reserve(Gathering& gathering, std::size_t room);
    void release(Gathering& gathering);
    TsError drop(Gathering& gathering, std::size_t limit);

    std::map<std::uint16_t, Gathering> gatherings_;  // ordered by PID, as finish hands them out
    std::size_t reserved_ = 0;                       // the capacity of every gathering's bytes
    std::uint16_t cached_pid_ = 0;                   // the last PID found, and its gathering
    Gathering* cached_ = nullptr;
};

}  // namespace tavrinel::container::mpegts
