// The decode open over decoder rows of its own: a backend is opened by its row for the output
// the configuration asks for.

#include <gtest/gtest.h>

#include "decoder/video_decoder_table.hpp"

namespace tavrinel::decoder {
namespace {

int g_opens = 0;

Result<std::unique_ptr<VideoDecoder>, DecodeError> scripted_open(const VideoDecodeConfig&, platform::Clock&) {
    ++g_opens;
    return Err(DecodeError::invalid_input());
}

TEST(VideoDecoderTable, TheBackendsRowForTheOutputOrNoBackend) {
    static constexpr VideoDecoderRow kRows[] = {{DecodeBackend::Os, DecodePath::Memory, &scripted_open}};
    VideoDecodeConfig config;
    config.cpu_output = true;
    EXPECT_EQ(open_boxed_video_decoder(kRows, config, DecodeBackend::Os, platform::system_clock()).error(),
              DecodeError::invalid_input());
    EXPECT_EQ(g_opens, 1);
    config.cpu_output = false;
    EXPECT_EQ(open_boxed_video_decoder(kRows, config, DecodeBackend::Os, platform::system_clock()).error(),
              DecodeError::no_backend());
    EXPECT_EQ(g_opens, 1);
}

}  // namespace
}  // namespace tavrinel::decoder
