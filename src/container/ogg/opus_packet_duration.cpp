#include "container/ogg/opus_packet_duration.hpp"

namespace tavrinel::container::ogg {
namespace {

// Samples at 48 kHz per frame, by configuration number (the TOC byte's top five bits).
std::int64_t frame_size(unsigned configuration) {
    if (configuration < 12) {  // SILK-only: 10, 20, 40, 60 ms
        constexpr std::int64_t kSilk[4] = {480, 960, 1920, 2880};
        return kSilk[configuration & 3];
    }
    if (configuration < 16) return std::int64_t{480} << (configuration & 1);  // hybrid: 10, 20 ms
    return std::int64_t{120} << (configuration & 3);  // CELT-only: 2.5, 5, 10, 20 ms
}

std::int64_t frame_count(std::span<const std::uint8_t> packet) {
    switch (packet[0] & 3) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return packet.size() < 2 ? 0 : 2;
        default:
            return packet.size() < 2 ? 0 : packet[1] & 0x3F;
    }
}

}  // namespace

std::int64_t opus_packet_duration(std::span<const std::uint8_t> packet) {
    if (packet.empty()) return 0;
    return frame_size(packet[0] >> 3) * frame_count(packet);
}

}  // namespace tavrinel::container::ogg
