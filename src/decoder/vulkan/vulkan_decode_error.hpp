#pragma once
// The error of every fallible step of the Vulkan Video decoder, with its display text; the
// decoder's caller turns it into a DecodeError.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/h264/h264_error.hpp"
#include "codec/h264/h264_syntax_error.hpp"
#include "codec/hevc/hevc_syntax_error.hpp"
#include "decoder/decode_error.hpp"
#include "decoder/vulkan/dpb_error.hpp"
#include "decoder/vulkan/vulkan_names.hpp"

namespace tavrinel::decoder::vulkan {

class VulkanDecodeError {
public:
    enum class Kind : std::uint8_t {
        Loader = 0,
        CreateInstance = 1,
        EnumeratePhysicalDevices = 2,
        NoDecodeQueue = 3,
        CallFailed = 4,
        NoImageFormat = 5,
        DpbOutputMustCoincide = 6,
        CodedExtentOutOfBounds = 7,
        NoMemoryType = 8,
        H264Syntax = 9,
        HevcSyntax = 10,
        Av1Syntax = 11,
        Dpb = 12,
        Av1Dpb = 13,
        NoActiveParameterSets = 14,
        // A command the decoder calls that the loader or the device resolved to NULL: the
        // decoder answers instead of calling it.
        CommandUnavailable = 15,
    };

    // The requested coded extent against the driver's bounds.
    struct CodedExtent {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t min_width = 0;
        std::uint32_t min_height = 0;
        std::uint32_t max_width = 0;
        std::uint32_t max_height = 0;
        std::uint32_t granularity_width = 0;
        std::uint32_t granularity_height = 0;

        friend bool operator==(const CodedExtent&, const CodedExtent&) = default;
    };

    VulkanDecodeError() = default;

    // `reason`: the run-time loading layer's own text (static).
    static VulkanDecodeError loader(const char* reason);
    static VulkanDecodeError create_instance(VkResultCode result);
    static VulkanDecodeError enumerate_physical_devices(VkResultCode result);
    static VulkanDecodeError no_decode_queue();
    // `call`: the call's fixed name, e.g. "vkCreateDevice".
    static VulkanDecodeError call_failed(const char* call, VkResultCode result);
    static VulkanDecodeError no_image_format(std::uint32_t image_usage);
    static VulkanDecodeError dpb_output_must_coincide();
    static VulkanDecodeError coded_extent_out_of_bounds(const CodedExtent& extent);
    static VulkanDecodeError no_memory_type(std::uint32_t type_bits, std::uint32_t required_properties);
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
    // `command`: the command's fixed name, e.g. "vkQueueSubmit2".
    static VulkanDecodeError command_unavailable(const char* command);

    Kind kind() const { return kind_; }
    VkResultCode result() const { return result_; }
    std::string message() const;

    // Unsupported for a machine or driver that cannot do the job, InvalidInput for a stream the
    // decoder does not take, BackendFailure for a failure on the way (DeviceLost for a lost
    // device). A failed call keeps its VkResult and name; a missing command its name; a refusal
    // of the driver's answers the query it read; a slot table's failure the rule that refused.
    // The rest of the text is not kept.
    static DecodeError to_decode_error(VulkanDecodeError error);

    friend bool operator==(const VulkanDecodeError&, const VulkanDecodeError&) = default;

private:
    explicit VulkanDecodeError(Kind kind) : kind_(kind) {}
    std::string av1_message() const;

    Kind kind_ = Kind::Loader;
    VkResultCode result_ = 0;
    std::string_view text_;                  // the loader's reason or the call's name
    std::array<std::uint32_t, 8> words_{};   // usage, extent, type bits and flags, or the id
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
