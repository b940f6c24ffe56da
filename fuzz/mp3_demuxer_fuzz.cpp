// The Mp3Demuxer: any bytes, pushed whole and in pieces of a size the input picks, must give the
// same packets and streams, and never fault.

#include "container/mpeg_audio/mp3_demuxer.hpp"
#include "push_reader_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_push_reader<tavrinel::container::mpeg_audio::Mp3Demuxer>(data, size);
}
