#pragma once
// The uncompressed header of a shown key frame of one tile at the sequence's maximum size, as the
// Vulkan decoder describes it to the driver. Every other frame is refused.

#include <array>
#include <cstdint>
#include <span>

#include "codec/av1/av1_sequence_header.hpp"
#include "codec/av1/av1_syntax_error.hpp"
#include "codec/h264/bit_reader.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::av1 {

constexpr std::size_t kMaxSegments = 8;
constexpr std::size_t kSegLvlMax = 8;
constexpr std::size_t kTotalRefsPerFrame = 8;
constexpr std::size_t kMaxCdefStrengths = 8;
constexpr std::size_t kMaxPlanes = 3;
constexpr std::uint32_t kMaxTileWidth = 4096;
constexpr std::uint32_t kMaxTileArea = 4096 * 2304;
constexpr std::uint32_t kMaxTileCols = 64;
constexpr std::uint32_t kMaxTileRows = 64;
constexpr unsigned kDeltaBits = 1 + 6;  // su(1 + 6) of delta q and the loop filter deltas
// Segment feature widths, maxima and signedness, in feature order.
constexpr unsigned kFeatureBits[kSegLvlMax] = {8, 6, 6, 6, 6, 3, 0, 0};
constexpr int kFeatureMax[kSegLvlMax] = {255, 63, 63, 63, 63, 7, 0, 0};
constexpr bool kFeatureSigned[kSegLvlMax] = {true, true, true, true, true, false, false, false};

// The smallest k with block_size << k >= target.
constexpr std::uint32_t tile_log2(std::uint32_t block_size, std::uint32_t target) {
    std::uint32_t k = 0;
    while ((std::uint64_t{block_size} << k) < target) ++k;
    return k;
}

struct Av1Quantization {
    std::uint8_t base_q_idx = 0;
    std::int8_t DeltaQYDc = 0;
    std::int8_t DeltaQUDc = 0;
    std::int8_t DeltaQUAc = 0;
    std::int8_t DeltaQVDc = 0;
    std::int8_t DeltaQVAc = 0;
    bool using_qmatrix = false;
    std::uint8_t qm_y = 0;
    std::uint8_t qm_u = 0;
    std::uint8_t qm_v = 0;

    friend bool operator==(const Av1Quantization&, const Av1Quantization&) = default;
};

// Segment features in the order of the AV1 specification: ALT_Q, the four ALT_LF, REF_FRAME,
// SKIP, GLOBALMV.
struct Av1Segmentation {
    bool segmentation_enabled = false;
    bool segmentation_update_map = false;
    bool segmentation_temporal_update = false;
    bool segmentation_update_data = false;
    std::array<std::array<bool, kSegLvlMax>, kMaxSegments> FeatureEnabled{};
    std::array<std::array<std::int16_t, kSegLvlMax>, kMaxSegments> FeatureData{};

    friend bool operator==(const Av1Segmentation&, const Av1Segmentation&) = default;
};

struct Av1LoopFilter {
    std::array<std::uint8_t, 4> loop_filter_level{};
    std::uint8_t loop_filter_sharpness = 0;
    bool loop_filter_delta_enabled = false;
    bool loop_filter_delta_update = false;
    // Bit i: update_ref_delta was set for reference i (and update_mode_delta for mode i).
    std::uint8_t update_ref_delta = 0;
    std::uint8_t update_mode_delta = 0;
    std::array<std::int8_t, kTotalRefsPerFrame> loop_filter_ref_deltas{1, 0, 0, 0, -1, 0, -1, -1};
    std::array<std::int8_t, 2> loop_filter_mode_deltas{};

    friend bool operator==(const Av1LoopFilter&, const Av1LoopFilter&) = default;
};

struct Av1Cdef {
    std::uint8_t cdef_damping_minus_3 = 0;
    std::uint8_t cdef_bits = 0;
    std::array<std::uint8_t, kMaxCdefStrengths> cdef_y_pri_strength{};
    std::array<std::uint8_t, kMaxCdefStrengths> cdef_y_sec_strength{};  // 0 to 2 or 4
    std::array<std::uint8_t, kMaxCdefStrengths> cdef_uv_pri_strength{};
    std::array<std::uint8_t, kMaxCdefStrengths> cdef_uv_sec_strength{};

    friend bool operator==(const Av1Cdef&, const Av1Cdef&) = default;
};

enum class Av1RestorationType : std::uint8_t { None = 0, Wiener = 1, Sgrproj = 2, Switchable = 3 };

struct Av1LoopRestoration {
    std::array<Av1RestorationType, kMaxPlanes> FrameRestorationType{};
    // Unit sizes in samples of each plane (32 to 256), 0 without loop restoration.
    std::array<std::uint16_t, kMaxPlanes> LoopRestorationSize{};
    bool UsesLr = false;
    bool usesChromaLr = false;

    friend bool operator==(const Av1LoopRestoration&, const Av1LoopRestoration&) = default;
};

enum class Av1TxMode : std::uint8_t { Only4x4 = 0, Largest = 1, Select = 2 };

struct Av1FrameHeader {
    std::uint32_t FrameWidth = 0;
    std::uint32_t FrameHeight = 0;
    std::uint32_t MiCols = 0;
    std::uint32_t MiRows = 0;
    std::uint32_t sbCols = 0;
    std::uint32_t sbRows = 0;
    bool disable_cdf_update = false;
    bool allow_screen_content_tools = false;
    bool frame_size_override_flag = false;
    bool buffer_removal_time_present_flag = false;
    bool render_and_frame_size_different = false;
    bool allow_intrabc = false;
    bool disable_frame_end_update_cdf = false;
    bool delta_q_present = false;
    bool delta_lf_present = false;
    bool delta_lf_multi = false;
    bool reduced_tx_set = false;
    bool use_128x128_superblock = false;  // the sequence's
    bool CodedLossless = false;
    std::uint8_t order_hint = 0;  // the low 8 bits of the value read
    std::uint8_t delta_q_res = 0;
    std::uint8_t delta_lf_res = 0;
    Av1Quantization quantization;
    Av1Segmentation segmentation;
    Av1LoopFilter loop_filter;
    Av1Cdef cdef;
    Av1LoopRestoration loop_restoration;
    Av1TxMode TxMode = Av1TxMode::Only4x4;

    friend bool operator==(const Av1FrameHeader&, const Av1FrameHeader&) = default;
};

struct Av1FrameHeaderRead {
    Av1FrameHeader header;
    std::uint32_t header_bytes = 0;  // the tile data of the Frame OBU starts here
};

// The frame header at the start of a Frame OBU's payload, read against the session's sequence
// header. Refuses everything but a shown key frame of one tile at the sequence's maximum size
// followed by tile data.
Result<Av1FrameHeaderRead, Av1SyntaxError> read_av1_frame_header(std::span<const std::uint8_t> payload,
                                                                 const Av1SequenceHeader& seq);

// Whether the frame is CodedLossless: no segment's qindex above 0 and no DC or AC delta. Such a
// frame has TxMode ONLY_4X4 and no loop filter, CDEF, loop restoration or tx_mode_select syntax.
bool coded_lossless(const Av1FrameHeader& h);

// The pieces of the frame header, each reading its syntax at the reader's position.
Result<std::int8_t, Av1SyntaxError> read_delta_q(h264::BitReader& reader);
// Whether a segment's qindex (base_q_idx with its ALT_Q feature, clipped) is above 0.
bool segment_has_nonzero_qindex(std::uint8_t base_q_idx, const Av1Segmentation& segmentation);
Result<Av1LoopFilter, Av1SyntaxError> loop_filter_params(h264::BitReader& reader, bool coded_lossless,
                                                         bool allow_intrabc);
Result<Av1Cdef, Av1SyntaxError> cdef_params(h264::BitReader& reader, bool coded_lossless,
                                            bool allow_intrabc, bool enable_cdef);
Result<Av1LoopRestoration, Av1SyntaxError> lr_params(h264::BitReader& reader, bool coded_lossless,
                                                     bool allow_intrabc, bool enable_restoration,
                                                     bool use_128x128_superblock,
                                                     std::uint8_t subsampling_x,
                                                     std::uint8_t subsampling_y);

}  // namespace tavrinel::codec::av1
