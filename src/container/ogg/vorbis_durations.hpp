#pragma once
// How many samples each Vorbis packet adds to the decoded stream. A Vorbis decoder returns, for
// each audio packet, the stretch from the centre of the previous window to the centre of the
// current one: a quarter of each block size, nothing for the first audio packet. The block size
// of a packet depends on its mode, whose table sits at the end of the setup header.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrinel::container::ogg {

// The block flag (0 short, 1 long) of each mode of a Vorbis setup header, or none when the
// packet is not a well-formed setup header for that many audio channels.
std::optional<std::vector<std::uint8_t>> vorbis_mode_block_flags(
    std::span<const std::uint8_t> setup, std::uint8_t channels);

class VorbisDurations {
public:
    // From the identification header (at least 30 bytes).
    explicit VorbisDurations(std::span<const std::uint8_t> identification);

    // Called with every packet after the identification header, in order. Header packets last 0
    // (the setup header is read for its modes); an audio packet's duration is 0 while the block
    // sizes or modes are unknown or the packet names no mode.
    std::int64_t next(std::span<const std::uint8_t> packet);

private:
    std::optional<std::array<std::int64_t, 2>> block_sizes_;
    std::uint8_t channels_;
    std::vector<std::uint8_t> mode_block_flags_;
    std::optional<std::int64_t> previous_block_size_;
};

}  // namespace tavrinel::container::ogg
