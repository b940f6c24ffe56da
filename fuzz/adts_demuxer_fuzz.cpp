// The AdtsDemuxer: any bytes, pushed whole and in pieces of a size the input picks, must give the
// same packets and streams, and never fault.

#include "container/adts/adts_demuxer.hpp"
#include "push_reader_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_push_reader<tavrinel::container::adts::AdtsDemuxer>(data, size);
}
