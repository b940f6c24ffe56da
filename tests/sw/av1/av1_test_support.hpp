#pragma once
// Receiving from an AV1 encode session the way its owner does: until it answers none; moving test
// pictures and the PSNR that compares them with what a decoder made of them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "sw/av1/av1_encode_session.hpp"

namespace tavrinel::sw::av1::testing {

inline void receive_until_none(Av1EncodeSession& session, std::vector<MediaPacket>& out) {
    for (;;) {
        auto packet = session.receive_packet();
        ASSERT_TRUE(packet.ok()) << packet.error().message();
        if (!packet->has_value()) return;
        out.push_back(std::move(**packet));
    }
}

// A picture of 4:2:0 planes: a gradient moving one pixel a picture, over a grid.
inline std::vector<std::uint8_t> moving_picture(std::uint32_t width, std::uint32_t height, int index) {
    const std::size_t cw = (width + 1) / 2;
    const std::size_t ch = (height + 1) / 2;
    std::vector<std::uint8_t> data(std::size_t{width} * height + 2 * cw * ch);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const bool grid = (x + static_cast<std::uint32_t>(index)) % 32 < 2 || y % 32 < 2;
            data[std::size_t{y} * width + x] =
                grid ? 235 : static_cast<std::uint8_t>(16 + (x + y + static_cast<std::uint32_t>(index) * 4) % 200);
        }
    }
    for (std::size_t i = 0; i < cw * ch; ++i) {
        data[std::size_t{width} * height + i] = static_cast<std::uint8_t>(96 + (i % cw) / 4);
        data[std::size_t{width} * height + cw * ch + i] = static_cast<std::uint8_t>(160 - (i / cw) / 4);
    }
    return data;
}

inline double psnr(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    double squared = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        squared += d * d;
    }
    const double mse = squared / static_cast<double>(a.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace tavrinel::sw::av1::testing
