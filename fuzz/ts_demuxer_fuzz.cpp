// The transport stream reader through its exports, on one input: pushed in pieces whose size the
// first byte chooses, polled after each, its stream descriptions read and what is still gathered
// finished. A caught internal fault (status 7) is a finding, not an answer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tavrinel/tavrinel.h"

namespace {

constexpr std::int32_t kFault = 7;

void expect_no_fault(std::int32_t status) {
    if (status == kFault) std::abort();
}

void drain(TavrinelTsDemuxer* demuxer) {
    for (;;) {
        TavrinelPacket packet{};
        std::uint8_t has_item = 0;
        expect_no_fault(tavrinel_ts_demuxer_poll_packet(demuxer, &packet, &has_item));
        if (has_item == 0) return;
        tavrinel_packet_free(&packet);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // A fresh allocation of exactly the input, so a read one byte past it is caught.
    auto copy = std::make_unique<std::uint8_t[]>(size);
    std::memcpy(copy.get(), data, size);
    const std::uint8_t* input = copy.get() + 1;
    const std::size_t input_size = size - 1;
    const std::size_t chunk = copy[0] == 0 ? input_size : std::size_t{copy[0]} * 3;

    TavrinelTsDemuxer* demuxer = tavrinel_ts_demuxer_create();
    if (demuxer == nullptr) std::abort();
    for (std::size_t at = 0; at < input_size; at += chunk) {
        const std::size_t piece = input_size - at < chunk ? input_size - at : chunk;
        expect_no_fault(tavrinel_ts_demuxer_push_bytes(demuxer, input + at, piece));
        drain(demuxer);
    }
    const std::size_t streams = tavrinel_ts_demuxer_stream_count(demuxer);
    for (std::size_t i = 0; i < streams; ++i) {
        TavrinelStreamInfo info{};
        expect_no_fault(tavrinel_ts_demuxer_stream_at(demuxer, i, &info));
        tavrinel_stream_info_free(&info);
    }
    TavrinelPacket* finished = nullptr;
    std::size_t count = 0;
    expect_no_fault(tavrinel_ts_demuxer_finish(demuxer, &finished, &count));
    tavrinel_ts_demuxer_finish_free(finished, count);
    tavrinel_ts_demuxer_close(demuxer);
    return 0;
}
