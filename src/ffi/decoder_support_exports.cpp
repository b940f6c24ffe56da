// The decoder support probe export (pipeline family).

#include "core/codec.hpp"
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
        // Only the low byte names the codec; one that names nothing no decoder takes.
        const auto named = codec_from_u32(codec & 0xFFu);
        const auto result = named ? decoder::decoder_support_probe(*named) : decoder::DecoderSupport::Unsupported;
        *out_result = static_cast<std::uint32_t>(result);
        return Family::kOk;
    });
}
