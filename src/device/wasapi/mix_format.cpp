#include "device/wasapi/mix_format.hpp"

#include <cstring>

namespace tavrinel::device::wasapi {

namespace {

// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT.
constexpr GUID kIeeeFloatSubFormat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// The bytes WAVEFORMATEXTENSIBLE adds after WAVEFORMATEX.
constexpr WORD kExtensibleExtra = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);

bool is_float(const WAVEFORMATEX& format) {
    if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return true;
    if (format.wFormatTag != WAVE_FORMAT_EXTENSIBLE || format.cbSize < kExtensibleExtra) return false;
    WAVEFORMATEXTENSIBLE extensible;
    std::memcpy(&extensible, &format, sizeof(extensible));
    return std::memcmp(&extensible.SubFormat, &kIeeeFloatSubFormat, sizeof(GUID)) == 0;
}

}  // namespace

Result<MixFormat, CaptureError> float_mix_format(const WAVEFORMATEX* format) {
    if (format == nullptr || !is_float(*format) || format->wBitsPerSample != 32 || format->nChannels == 0 ||
        format->nBlockAlign != std::uint32_t{format->nChannels} * 4) {
        return Err(CaptureError::unsupported_configuration());
    }
    return MixFormat{format->nChannels, format->nSamplesPerSec};
}

}  // namespace tavrinel::device::wasapi
