// The HEVC header readers of the Vulkan decoder on one input: the configuration reader, then the
// NAL unit header, the parameter sets and every slice header with the parameter sets read before
// it, and the picture order counts of its reference picture set.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "codec/h264/nal_unit.hpp"
#include "codec/hevc/hevc_slice_header.hpp"
#include "decoder/vulkan/reference_lists.hpp"

using namespace tavrinel::codec::hevc;

namespace {

void slice(const HevcNalUnit& unit, const HevcSps& sps, const HevcPps& pps) {
    tavrinel::codec::h264::BitReader reader(unit.rbsp);
    const auto header = HevcSliceHeader::parse(reader, sps, pps, unit.kind);
    if (header && header->non_idr) {
        (void)tavrinel::decoder::vulkan::derive_hevc_rps_pocs(
            header->non_idr->st_ref_pic_set, static_cast<std::int32_t>(header->non_idr->slice_pic_order_cnt_lsb));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A fresh allocation of exactly the input, so a read one byte past it is caught.
    auto copy = std::make_unique<std::uint8_t[]>(size);
    if (size != 0) std::memcpy(copy.get(), data, size);
    const std::span<const std::uint8_t> input(copy.get(), size);

    auto [sps, pps] = hevc_parameter_sets_from_config(input);
    const auto units = tavrinel::codec::h264::split_annex_b(input);
    if (!units) return 0;
    for (const auto view : *units) {
        const auto unit = parse_hevc_nal_header(view);
        if (!unit) continue;
        switch (unit->kind) {
            case HevcNalKind::Sps:
                if (auto parsed = HevcSps::parse(unit->rbsp)) sps = *parsed;
                break;
            case HevcNalKind::Pps:
                if (auto parsed = HevcPps::parse(unit->rbsp)) pps = *parsed;
                break;
            case HevcNalKind::Idr:
            case HevcNalKind::Cra:
            case HevcNalKind::Slice:
                if (sps && pps) slice(*unit, *sps, *pps);
                break;
            default: break;
        }
    }
    return 0;
}
