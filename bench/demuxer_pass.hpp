#pragma once
// One pass of our generic demuxer over bytes in memory, through the C exports as a host makes it:
// pushed in pieces of a fixed size, every packet polled after each push and freed at once.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tavrinel/tavrinel.h"

namespace demuxer_pass {

// Answers the packets; after_push() runs once the packets of each push are out.
template <class AfterPush>
std::int64_t pass(const std::vector<std::uint8_t>& bytes, std::uint32_t format, std::size_t piece,
                  AfterPush&& after_push) {
    TavrinelDemuxer* demuxer = tavrinel_demuxer_create_for_format(format);
    if (demuxer == nullptr) std::abort();
    std::int64_t packets = 0;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        if (tavrinel_demuxer_push_bytes(demuxer, bytes.data() + at, std::min(piece, bytes.size() - at)) != 0) {
            std::abort();
        }
        for (;;) {
            TavrinelPacket packet{};
            std::uint8_t has_item = 0;
            if (tavrinel_demuxer_poll_packet(demuxer, &packet, &has_item) != 0 || has_item == 0) break;
            benchmark::DoNotOptimize(packet.data);
            tavrinel_packet_free(&packet);
            ++packets;
        }
        after_push();
    }
    tavrinel_demuxer_close(demuxer);
    return packets;
}

inline std::int64_t pass(const std::vector<std::uint8_t>& bytes, std::uint32_t format, std::size_t piece) {
    return pass(bytes, format, piece, [] {});
}

}  // namespace demuxer_pass
