#pragma once
// Every picture a video decoder has ready, polled until it has none (a failed poll fails the test).

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/video_frame.hpp"
#include "decoder/video_decoder.hpp"

namespace tavrinel::decoder::testing {

inline std::vector<VideoFrame> poll_all(VideoDecoder& decoder) {
    std::vector<VideoFrame> frames;
    for (;;) {
        auto polled = decoder.poll_frame();
        EXPECT_TRUE(polled.ok());
        if (!polled.ok() || !polled.value()) return frames;
        frames.push_back(std::move(*polled.value()));
    }
}

}  // namespace tavrinel::decoder::testing
