#pragma once
// Bare AAC LC frames to ADTS: a 7-byte header without CRC in front of each frame.

#include <cstdint>
#include <span>
#include <vector>

#include "container/adts/adts_error.hpp"
#include "core/result.hpp"

namespace tavrinel::container::adts {

class AdtsMuxer {
public:
    // The rate must have a sampling_frequency_index and the channel count fit the 3-bit
    // channel_configuration (0 to 7).
    static Result<AdtsMuxer, AdtsError> create(std::uint32_t sample_rate, std::uint8_t channels);

    // Appends header and payload; a payload too long for the 13-bit frame length appends nothing.
    Status<AdtsError> push_packet(std::span<const std::uint8_t> payload,
                                  std::vector<std::uint8_t>& out) const;

    std::uint32_t sample_rate() const { return sample_rate_; }
    std::uint8_t channel_configuration() const { return channel_configuration_; }
    std::uint8_t profile() const { return profile_; }
    std::uint8_t sampling_frequency_index() const { return sampling_frequency_index_; }

private:
    AdtsMuxer(std::uint32_t sample_rate, std::uint8_t channels, std::uint8_t index)
        : sample_rate_(sample_rate), channel_configuration_(channels),
          sampling_frequency_index_(index) {}

    std::uint32_t sample_rate_;
    std::uint8_t channel_configuration_;
    std::uint8_t profile_ = 1;  // AAC LC
    std::uint8_t sampling_frequency_index_;
};

}  // namespace tavrinel::container::adts
