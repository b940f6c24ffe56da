// The AV1 readers of the Vulkan decoder on one input: the OBU split, the sequence header from a
// decoder configuration, every sequence header, and every frame header read against the sequence
// header before it, with the Std records filled from each header read.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "codec/av1/av1_bits.hpp"
#include "codec/av1/av1_frame_header.hpp"
#include "codec/av1/av1_sequence_header.hpp"
#include "codec/av1/obu.hpp"
#include "decoder/vulkan/av1_std_picture_info.hpp"

using namespace tavrinel::codec::av1;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A fresh allocation of exactly the input, so a read one byte past it is caught.
    auto copy = std::make_unique<std::uint8_t[]>(size);
    if (size != 0) std::memcpy(copy.get(), data, size);
    const std::span<const std::uint8_t> input(copy.get(), size);

    tavrinel::codec::h264::BitReader reader(input);
    while (read_uvlc(reader)) {
    }
    (void)av1_sequence_header_from_config(input);
    const auto obus = parse_obu_header(input);
    if (!obus) return 0;
    std::optional<Av1SequenceHeader> seq;
    for (const Obu& obu : *obus) {
        if (obu.kind == ObuKind::SequenceHeader) {
            if (auto parsed = Av1SequenceHeader::parse(obu.payload)) seq = *parsed;
        } else if ((obu.kind == ObuKind::Frame || obu.kind == ObuKind::FrameHeader) && seq) {
            const auto read = read_av1_frame_header(obu.payload, *seq);
            if (read) (void)tavrinel::decoder::vulkan::fill_std_picture_info(read->header);
        }
    }
    return 0;
}
