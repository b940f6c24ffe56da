// Every bitstream routine that reads outside input, on one input: configuration records, Annex B
// and length-prefixed access units, AV1 OBUs and ADTS headers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "codec/adts.hpp"
#include "codec/annex_b.hpp"
#include "codec/av1.hpp"
#include "codec/avc.hpp"
#include "codec/hevc.hpp"
#include "codec/length_prefixed.hpp"

using namespace tavrinel::codec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A fresh allocation of exactly the input, so a read one byte past it is caught.
    auto copy = std::make_unique<std::uint8_t[]>(size);
    if (size != 0) std::memcpy(copy.get(), data, size);
    const std::span<const std::uint8_t> input(copy.get(), size);

    if (const auto avc = parse_avcc(input)) (void)avc_parameter_sets_to_annex_b(*avc);
    if (const auto hevc = parse_hvcc(input)) (void)hevc_parameter_sets_to_annex_b(*hevc);
    (void)avc_annex_b_to_length_prefixed(input);
    (void)hevc_annex_b_to_length_prefixed(input);
    for (std::uint8_t length_size = 0; length_size <= 5; ++length_size) {
        (void)length_prefixed_to_annex_b(input, length_size);
    }
    (void)av1_find_sequence_header(input);
    (void)adts_header_to_audio_specific_config(input);
    return 0;
}
