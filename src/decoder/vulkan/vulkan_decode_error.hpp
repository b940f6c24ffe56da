#pragma once
// The error of every fallible step of the Vulkan Video decoder, with its display text: a failed
// step of the shared Vulkan core (vulkan::VulkanError) or one of the decoder's own; the decoder's
// caller turns it into a DecodeError.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/h264/h264_error.hpp"
#include "codec/h264/h264_syntax_error.hpp"
#include "codec/hevc/hevc_syntax_error.hpp"
#include "decoder/decode_error.hpp"
#include "decoder/vulkan/dpb_error.hpp"
#include "vulkan/vulkan_error.hpp"

namespace tavrinel::decoder::vulkan {

// The shared Vulkan core's names this header uses.
using ::tavrinel::vulkan::VulkanError;

class VulkanDecodeError {
public:
    enum class Kind : std::uint8_t {
        // A step of the shared Vulkan core: vulkan() tells which.
        Vulkan = 0,
        NoDecodeQueue = 1,
        NoImageFormat = 2,
        DpbOutputMustCoincide = 3,
        H264Syntax = 4,
        HevcSyntax = 5,
        Av1Syntax = 6,
        Dpb = 7,
        Av1Dpb = 8,
        NoActiveParameterSets = 9,
    };

    VulkanDecodeError() = default;
    // A failed step of the shared core.
    VulkanDecodeError(const VulkanError& error) : vulkan_(error) {}

    // `operation`: the codec's decode operation that no queue family offers.
    static VulkanDecodeError no_decode_queue(std::uint32_t operation);
    static VulkanDecodeError no_image_format(std::uint32_t image_usage);
    static VulkanDecodeError dpb_output_must_coincide();
    static VulkanDecodeError h264_syntax(const codec::h264::H264SyntaxError& error);
    static VulkanDecodeError hevc_syntax(const codec::hevc::HevcSyntaxError& error);
    // The AV1 readers' error has the same two forms (a fixed refusal text or an H264Error).
    template <class Av1SyntaxError>
    static VulkanDecodeError av1_syntax(const Av1SyntaxError& error) {
        VulkanDecodeError e(Kind::Av1Syntax);
        e.av1_refusal_ = error.is_refusal() ? error.refusal() : std::string_view{};
        e.av1_error_ = error.error();
        return e;
    }
    static VulkanDecodeError dpb(const DpbError& error);
    static VulkanDecodeError av1_dpb(const Av1DpbError& error);
    static VulkanDecodeError no_active_parameter_sets(std::uint32_t id);

    Kind kind() const { return kind_; }
    // The shared core's error, for Vulkan.
    const VulkanError& vulkan() const { return vulkan_; }
    std::string message() const;

    // Unsupported for a machine or driver that cannot do the job, InvalidInput for a stream the
    // decoder does not take, BackendFailure for a failure on the way; a step of the shared core as
    // vulkan::to_codec_error maps it (DeviceLost for a lost device). A refusal of the driver's
    // answers the query it read; a slot table's failure the rule that refused. The rest of the
    // text is not kept.
    static DecodeError to_decode_error(VulkanDecodeError error);

    friend bool operator==(const VulkanDecodeError&, const VulkanDecodeError&) = default;

private:
    explicit VulkanDecodeError(Kind kind) : kind_(kind) {}
    std::string av1_message() const;

    Kind kind_ = Kind::Vulkan;
    VulkanError vulkan_;
    std::uint32_t word_ = 0;                 // the codec operation, the image usage, or the id
    codec::h264::H264SyntaxError h264_;
    codec::hevc::HevcSyntaxError hevc_;
    std::string_view av1_refusal_;           // empty for an AV1 bitstream error
    codec::h264::H264Error av1_error_ = codec::h264::H264Error::Truncated;
    DpbError dpb_;
    Av1DpbError av1_dpb_;
};

inline DecodeError from_vulkan(const VulkanDecodeError& error) { return VulkanDecodeError::to_decode_error(error); }
inline DecodeError from_vulkan(const DpbError& error) { return from_vulkan(VulkanDecodeError::dpb(error)); }
inline DecodeError from_vulkan(const Av1DpbError& error) { return from_vulkan(VulkanDecodeError::av1_dpb(error)); }

}  // namespace tavrinel::decoder::vulkan
