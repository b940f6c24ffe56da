// The encoder support probe export (pipeline family).

#include "core/codec.hpp"
#include "encoder/encoder_support_probe.hpp"
#include "ffi/family.hpp"
#include "ffi/guard.hpp"
#include "ffi/hand_out.hpp"
#include "tavrinel/pipeline.h"

using namespace tavrinel;
using namespace tavrinel::ffi;
using Family = PipelineFamily;

namespace {

constexpr std::uint32_t kAvailable = 0;
// Status 2 is reached by adding detail in to_record, so it has no constant of its own.
constexpr std::uint32_t kUnavailable = 1;  // failed with anything but BackendFailure; Failed = 2

void to_record(const encoder::BackendSupport& entry, TavrinelEncoderSupport& record) {
    record.backend = encoder::encode_backend_number(entry.backend);
    if (entry.is_error) {
        // For a failed entry, detail is an offset past kUnavailable: 0 gives status 1 and 1 gives
        // status 2.
        record.status = kUnavailable + entry.detail;
        record.path = 0;
    } else {
        record.status = kAvailable;
        // Paths count from one, so detail 0 becomes path 1 and path 0 stays the mark of a failed
        // entry.
        record.path = std::uint32_t{entry.detail} + 1;
    }
}

}  // namespace

TAVRINEL_API std::int32_t tavrinel_encoder_support_at(std::uint32_t codec, std::uint32_t width, std::uint32_t height,
                                                     TavrinelEncoderSupport** out_entries,
                                                     std::size_t* out_count) noexcept {
    // Runs before the size check, so a refusal for zero width or height also leaves NULL and 0
    // behind.
    if (!clear_given_outs(out_entries, out_count)) return Family::kInvalidArgument;
    if (width == 0 || height == 0) return TAVRINEL_PIPELINE_INVALID_INPUT;
    return guarded<Family>([&] {
        // Only the low byte names the codec; one that names nothing every backend refuses.
        const auto named = codec_from_u32(codec & 0xFFu);
        // The higher bits are ignored, so 0x101 is looked up as 1. An unnamed codec still yields
        // an array, not an error status.
        const auto entries =
            named ? encoder::probe_encoder_support(*named, width, height) : encoder::unknown_codec_support();
        hand_out_array(entries, out_entries, out_count, to_record);
        return Family::kOk;
    });
}
