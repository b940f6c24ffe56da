// The H.264 readers on one input: the NAL unit splitters, both parameter set and slice header
// readers, and the intra picture decoder on every slice with the parameter sets read before it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "codec/h264/h264_pps.hpp"
#include "codec/h264/h264_slice_header.hpp"
#include "codec/h264/h264_sps.hpp"
#include "codec/h264/nal_unit.hpp"
#include "codec/h264/vulkan_h264_slice_header.hpp"
#include "sw/h264/intra_picture_decoder.hpp"

using namespace tavrinel::codec::h264;

namespace {

// Keeps the run fast: pictures up to 4096 macroblocks (a 1024 x 1024 frame) are decoded.
constexpr std::uint64_t kMaxFuzzMacroblocks = 4096;

void slice(const NalUnit& unit, const std::optional<H264Sps>& sps, const std::optional<H264Pps>& pps,
           const std::optional<VulkanH264Sps>& vulkan_sps, const std::optional<VulkanH264Pps>& vulkan_pps) {
    if (vulkan_sps && vulkan_pps) {
        BitReader reader(unit.payload);
        (void)VulkanH264SliceHeader::parse(reader, *vulkan_sps, *vulkan_pps, unit.kind, unit.nal_ref_idc);
    }
    if (!sps || !pps) return;
    BitReader reader(unit.payload);
    (void)H264SliceHeader::parse(reader, *sps, *pps, unit.kind, unit.nal_ref_idc);
    if (std::uint64_t{sps->pic_width_in_mbs} * sps->frame_height_in_mbs <= kMaxFuzzMacroblocks) {
        (void)tavrinel::sw::h264::decode_intra_picture(*sps, *pps, unit);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A fresh allocation of exactly the input, so a read one byte past it is caught.
    auto copy = std::make_unique<std::uint8_t[]>(size);
    if (size != 0) std::memcpy(copy.get(), data, size);
    const std::span<const std::uint8_t> input(copy.get(), size);

    for (std::uint8_t length_size = 0; length_size <= 5; ++length_size) (void)split_avcc(input, length_size);
    (void)h264_parameter_sets_from_config(input);
    const auto units = split_annex_b(input);
    if (!units) return 0;
    std::optional<H264Sps> sps;
    std::optional<H264Pps> pps;
    std::optional<VulkanH264Sps> vulkan_sps;
    std::optional<VulkanH264Pps> vulkan_pps;
    for (const auto view : *units) {
        const auto unit = parse_nal_unit(view);
        if (!unit) continue;
        switch (unit->kind) {
            case NalKind::Sps:
                if (auto parsed = H264Sps::parse(unit->payload)) sps = *parsed;
                if (auto parsed = VulkanH264Sps::parse(unit->payload)) vulkan_sps = *parsed;
                break;
            case NalKind::Pps:
                if (auto parsed = H264Pps::parse(unit->payload)) pps = *parsed;
                if (auto parsed = VulkanH264Pps::parse(unit->payload)) vulkan_pps = *parsed;
                break;
            case NalKind::IdrSlice:
            case NalKind::NonIdrSlice: slice(*unit, sps, pps, vulkan_sps, vulkan_pps); break;
            default: break;
        }
    }
    return 0;
}
