// Many screen captures of two outputs opened, polled and closed from several threads at once,
// while the outputs keep presenting images: every open succeeds (an open never races a closing
// worker into a second duplication), every frame taken is one whole image, and everything is
// released at the end. The test build runs it under AddressSanitizer; scripts/test.sh also runs
// it under ThreadSanitizer (label tsan).

#include <atomic>
#include <thread>

#include "desktop_fixture.hpp"

namespace tavrinel::device::dxgi::testing {
namespace {

// The seed an image was made from: pixel (0, 0) holds seed x 0x01000193 with the alpha bits set.
std::uint32_t seed_of(std::uint32_t corner) {
    std::uint32_t inverse = 0x01000193u;  // Newton's iteration for the inverse modulo 2^32
    for (int i = 0; i < 5; ++i) inverse *= 2u - 0x01000193u * inverse;
    return (corner ^ 0xFF000000u) * inverse;
}

void capture_for_a_while(ID3D11Device* device, const DeviceSelector& output, std::uint32_t width,
                         std::uint32_t height, std::atomic<int>& failures) {
    for (int round = 0; round < 12; ++round) {
        auto opened = DxgiCapture::open(screen_request(device, output));
        if (!opened.ok()) {
            ADD_FAILURE() << opened.error().message();
            ++failures;
            continue;
        }
        DxgiCapture& capture = *opened.value();
        for (int poll = 0; poll < 4; ++poll) {
            auto polled = capture.poll_frame_blocking(0, 20'000'000);
            if (!polled.ok()) {
                if (polled.error() != CaptureError::timed_out()) ++failures;
                continue;
            }
            auto* texture = static_cast<ID3D11Texture2D*>(polled.value().gpu()->pointer);
            const auto pixels = FakeDesktop::pixels_of(texture);
            if (pixels != FakeDesktop::image_of(seed_of(pixels.at(0)), width, height)) ++failures;
            if (!capture.release_frame().ok()) ++failures;
        }
        // Half the captures are closed, the others dropped.
        if (round % 2 == 0 && !capture.close().ok()) ++failures;
    }
}

TEST_F(DesktopTest, ManyCapturesOpenPollAndCloseConcurrently) {
    std::atomic<bool> done{false};
    std::vector<std::thread> presenters;
    // The second output presents nothing: its worker waits out every acquire, the longest a
    // closing worker can keep the output duplicated.
    for (std::size_t output : {0u}) {
        presenters.emplace_back([&, output] {
            for (std::uint32_t seed = 1; !done.load(); ++seed) {
                desktop.present(0, output, seed);
                while (!done.load() && !desktop.wait_until_consumed(0, output, std::chrono::milliseconds(5))) {
                }
            }
        });
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> captures;
    const DeviceSelector first{DeviceSelector::Default{}};
    const DeviceSelector second{DeviceId(DeviceId::Tag::DxgiOutput, "\\\\.\\DISPLAY2")};
    for (int i = 0; i < 8; ++i) {
        captures.emplace_back([&, i] {
            if (i % 2 == 0) {
                capture_for_a_while(device.get(), first, 8, 4, failures);
            } else {
                capture_for_a_while(device.get(), second, 6, 2, failures);
            }
        });
    }
    for (std::thread& t : captures) t.join();
    done.store(true);
    for (std::thread& t : presenters) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(desktop.live_duplications(0, 0), 0);
    EXPECT_EQ(desktop.live_duplications(0, 1), 0);
    EXPECT_EQ(desktop.live_textures(), 0);
}

}  // namespace
}  // namespace tavrinel::device::dxgi::testing
