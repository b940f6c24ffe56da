// The Ogg reader (pages and the Opus/Vorbis stream layer): any bytes, pushed whole and in pieces
// of a size the input picks, must give the same packets and streams, and never fault. Random
// bytes seldom carry a right CRC, so the input can ask for every page's CRC to be set right
// first, which lets the fuzzer reach the packet joining, identification and timing behind it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "container/ogg/ogg_crc.hpp"
#include "container/ogg/ogg_demuxer.hpp"
#include "container/ogg/ogg_page.hpp"
#include "core/byte_writer.hpp"
#include "push_reader_fuzz.hpp"

namespace {

using namespace tavrinel::container::ogg;

// Sets the CRC of every complete page that starts where the previous one ended.
void fix_crcs(std::vector<std::uint8_t>& bytes) {
    std::size_t at = 0;
    while (bytes.size() - at >= kPageHeaderSize) {
        const std::size_t segments = bytes[at + kSegmentCountOffset];
        if (bytes.size() - at < kPageHeaderSize + segments) return;
        std::size_t size = kPageHeaderSize + segments;
        for (std::size_t i = 0; i < segments; ++i) size += bytes[at + kPageHeaderSize + i];
        if (bytes.size() - at < size) return;
        const std::span<std::uint8_t> page = std::span(bytes).subspan(at, size);
        tavrinel::store_le(page, kCrcOffset, 0, 4);
        tavrinel::store_le(page, kCrcOffset, ogg_crc(page), 4);
        at += size;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = std::size_t{data[0]} % 128 + 1;
    const bool set_crcs = (data[0] & 0x80) != 0;
    // A fresh allocation of exactly the input, so a read past its end is caught.
    std::vector<std::uint8_t> input(data + 1, data + size);
    if (set_crcs) fix_crcs(input);
    using push_reader_fuzz::read;
    const auto whole = read<OggDemuxer>(input, input.empty() ? 1 : input.size());
    if (whole.streams.size() > 1 || whole != read<OggDemuxer>(input, chunk)) std::abort();
    return 0;
}
