// The decoder support probe export (pipeline family).

#include "decoder/decoder_support_probe.hpp"
#include "ffi/family.hpp"
#include "ffi/guard.hpp"
#include "tavrinel/pipeline.h"

using namespace tavrinel;
using namespace tavrinel::ffi;
using Family = PipelineFamily;

TAVRINEL_API std::int32_t tavrinel_decoder_support(std::uint32_t codec, std::uint32_t* out_result) noexcept {
    if (out_result == nullptr) return Family::kInvalidArgument;
    return guarded<Family>([&] {
        // Only the low byte names the codec.
        const auto result = decoder::decoder_support_probe(static_cast<std::uint8_t>(codec & 0xFFu));
        *out_result = static_cast<std::uint32_t>(result);
        return Family::kOk;
    });
}
