// parse_wav: any bytes parse or fail cleanly, never fault; what parses is described, and written
// again by WavMuxer it parses back to the same format and data.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "container/wav/wav_muxer.hpp"
#include "container/wav/wav_parse.hpp"

using namespace tavrinel::container::wav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A fresh allocation of exactly the input, so a read past its end is caught.
    const std::vector<std::uint8_t> input(data, data + size);
    const auto parsed = parse_wav(input);
    if (!parsed.ok()) return 0;
    (void)parsed->stream_info();
    if (parsed->packet().payload.size() != parsed->data.size()) std::abort();

    WavMuxer muxer(parsed->format);
    if (!muxer.push_packet(parsed->data.span()).ok()) std::abort();
    const auto again = parse_wav(muxer.finish());
    if (!again.ok() || !(again->format == parsed->format) || !(again->data == parsed->data)) {
        std::abort();
    }
    return 0;
}
