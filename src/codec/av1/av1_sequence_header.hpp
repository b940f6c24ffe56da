#pragma once
// The sequence header as the Vulkan decoder keeps it: Main profile, 8-bit 4:2:0, no film grain,
// frame identifiers, decoder models per operating point or reduced still-picture headers.

#include <cstdint>
#include <optional>
#include <span>

#include "codec/av1/av1_syntax_error.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::av1 {

// seq_force_screen_content_tools / seq_force_integer_mv: the frame header says.
constexpr std::uint8_t kSelectScreenContentTools = 2;
constexpr std::uint8_t kSelectIntegerMv = 2;

struct Av1SequenceHeader {
    std::uint32_t OrderHintBits = 0;  // order_hint_bits_minus_1 + 1, or 0 without order hints
    std::uint16_t max_frame_width_minus_1 = 0;
    std::uint16_t max_frame_height_minus_1 = 0;
    std::uint8_t seq_profile = 0;
    std::uint8_t frame_width_bits_minus_1 = 0;
    std::uint8_t frame_height_bits_minus_1 = 0;
    std::uint8_t seq_force_screen_content_tools = 0;  // 0, 1 or kSelectScreenContentTools
    std::uint8_t seq_force_integer_mv = 0;            // 0, 1 or kSelectIntegerMv
    std::uint8_t subsampling_x = 1;
    std::uint8_t subsampling_y = 1;
    bool use_128x128_superblock = false;
    bool enable_filter_intra = false;
    bool enable_intra_edge_filter = false;
    bool enable_interintra_compound = false;
    bool enable_masked_compound = false;
    bool enable_warped_motion = false;
    bool enable_dual_filter = false;
    bool enable_order_hint = false;
    bool enable_jnt_comp = false;
    bool enable_ref_frame_mvs = false;
    bool enable_superres = false;
    bool enable_cdef = false;
    bool enable_restoration = false;
    bool separate_uv_delta_q = false;
    bool color_range = false;
    // What the frame header needs of the timing and decoder model information: shown frames carry
    // temporal_point_info when the model is present without an equal picture interval, and every
    // frame its buffer_removal_time_present_flag.
    bool decoder_model_info_present_flag = false;
    bool equal_picture_interval = false;
    std::uint8_t frame_presentation_time_length_minus_1 = 0;

    // From the payload of a sequence header OBU; nothing after film_grain_params_present is read.
    static Result<Av1SequenceHeader, Av1SyntaxError> parse(std::span<const std::uint8_t> payload);

    friend bool operator==(const Av1SequenceHeader&, const Av1SequenceHeader&) = default;
};

// The last sequence header the reader accepts in a decoder configuration: an av1C record (its
// configOBUs) or OBUs as they stand. None when there is none, or the OBUs cannot be split.
std::optional<Av1SequenceHeader> av1_sequence_header_from_config(std::span<const std::uint8_t> config);

}  // namespace tavrinel::codec::av1
