#pragma once
// Which processing components run on the capture stream, and how each is tuned. The package
// switches its components on one by one, so this record is ours; every component is off unless
// asked for.

#include <cstdint>

namespace tavrinel::sw::apm {

enum class EchoSuppression : std::uint8_t { Low = 0, Moderate = 1, High = 2 };

// Digital modes only: an analogue mode would need the capture device's volume every block.
enum class GainMode : std::uint8_t { AdaptiveDigital = 0, FixedDigital = 1 };

enum class NoiseSuppressionLevel : std::uint8_t { Low = 0, Moderate = 1, High = 2, VeryHigh = 3 };

struct ApmConfig {
    struct EchoCancellation {
        bool enabled = false;
        EchoSuppression suppression = EchoSuppression::Moderate;
    };
    struct GainControl {
        bool enabled = false;
        GainMode mode = GainMode::AdaptiveDigital;
        std::uint8_t target_level_dbfs = 3;     // below full scale, 0..31
        std::uint8_t compression_gain_db = 9;   // 0..90
        bool limiter = true;
    };
    struct NoiseSuppression {
        bool enabled = false;
        NoiseSuppressionLevel level = NoiseSuppressionLevel::Moderate;
    };

    EchoCancellation echo_cancellation;
    GainControl gain_control;
    NoiseSuppression noise_suppression;
};

}  // namespace tavrinel::sw::apm
