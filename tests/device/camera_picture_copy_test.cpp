// The picture copy on Media Foundation's own buffers (Windows and wine): 2-D buffers with the
// pitch the platform chose, bottom-up RGB32, a plain buffer at the media type's default stride,
// and a plain buffer too short for the picture.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/camera/picture_copy.hpp"
#include "platform/com_init_guard.hpp"
#include "platform/com_ptr.hpp"

namespace tavrinel::device::camera {
namespace {

using platform::ComPtr;

constexpr DWORD kNv12 = 0x3231564E;  // 'NV12'
constexpr DWORD kRgb32 = 22;         // D3DFMT_X8R8G8B8

// The packed picture's rows in order, each with its own length.
std::vector<std::size_t> row_lengths(const PictureLayout& layout) {
    std::vector<std::size_t> lengths;
    const platform::mf::PictureRows rows = layout.rows();
    for (const auto& plane : rows.planes()) lengths.insert(lengths.end(), plane.rows, plane.row_bytes);
    return lengths;
}

std::vector<std::uint8_t> packed_picture(const PictureLayout& layout) {
    std::vector<std::uint8_t> out;
    const std::vector<std::size_t> lengths = row_lengths(layout);
    for (std::size_t r = 0; r < lengths.size(); ++r) {
        for (std::size_t c = 0; c < lengths[r]; ++c) out.push_back(static_cast<std::uint8_t>(r * 31 + c));
    }
    return out;
}

class RealBuffers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(com_.has_value());
        ASSERT_TRUE(SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_FULL)));
    }
    void TearDown() override { MFShutdown(); }

    // A 2-D buffer holding the picture row by row through its own scan line and pitch.
    ComPtr<IMFMediaBuffer> filled_2d(const PictureLayout& layout, DWORD fourcc, bool bottom_up,
                                     const std::vector<std::uint8_t>& picture, LONG* pitch_out) {
        ComPtr<IMFMediaBuffer> buffer;
        EXPECT_TRUE(SUCCEEDED(MFCreate2DMediaBuffer(layout.width, layout.height, fourcc, bottom_up, buffer.put())));
        if (!buffer) return buffer;
        auto two_d = buffer.query<IMF2DBuffer>(IID_IMF2DBuffer);
        EXPECT_TRUE(two_d);
        BYTE* top = nullptr;
        LONG pitch = 0;
        EXPECT_TRUE(SUCCEEDED(two_d->Lock2D(&top, &pitch)));
        std::size_t from = 0;
        const std::vector<std::size_t> lengths = row_lengths(layout);
        for (std::size_t r = 0; r < lengths.size(); from += lengths[r], ++r) {
            std::memcpy(top + static_cast<std::ptrdiff_t>(r) * pitch, picture.data() + from, lengths[r]);
        }
        EXPECT_TRUE(SUCCEEDED(two_d->Unlock2D()));
        *pitch_out = pitch;
        return buffer;
    }

private:
    std::optional<platform::ComInitGuard> com_ = platform::ComInitGuard::enter_multithreaded();
};

TEST_F(RealBuffers, PaddedAndBottomUpPicturesArePackedTopRowFirst) {
    struct Case {
        const char* name;
        PictureLayout layout;
        DWORD fourcc;
        bool bottom_up;
    };
    const Case cases[] = {
        // Five rows of Y, then three rows of U and V: the last one shared by the fifth Y row.
        {"NV12, odd height", {6, 5, PixelFormat::Nv12, std::nullopt}, kNv12, false},
        {"RGB32 top-down", {5, 3, PixelFormat::Bgra, std::nullopt}, kRgb32, false},
        {"RGB32 bottom-up", {5, 3, PixelFormat::Bgra, std::nullopt}, kRgb32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = packed_picture(c.layout);
        LONG pitch = 0;
        ComPtr<IMFMediaBuffer> buffer = filled_2d(c.layout, c.fourcc, c.bottom_up, picture, &pitch);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(pitch < 0, c.bottom_up);
        EXPECT_GE(pitch < 0 ? -pitch : pitch, static_cast<LONG>(c.layout.rows().widest_row()));
        const std::optional<Bytes> copied = copy_picture(*buffer.get(), c.layout);
        ASSERT_TRUE(copied.has_value());
        EXPECT_EQ(std::vector<std::uint8_t>(copied->span().begin(), copied->span().end()), picture);
    }
}

TEST_F(RealBuffers, AContiguousBufferIsReadAtTheDefaultStride) {
    // RGB32 3 x 2 in a plain buffer: bottom-up at -12, padded at 16.
    for (const std::int32_t stride : {-12, 16}) {
        SCOPED_TRACE(stride);
        const PictureLayout layout{3, 2, PixelFormat::Bgra, stride};
        const auto picture = packed_picture(layout);
        const std::size_t pitch = static_cast<std::size_t>(stride < 0 ? -stride : stride);
        ComPtr<IMFMediaBuffer> plain;
        ASSERT_TRUE(SUCCEEDED(MFCreateMemoryBuffer(static_cast<DWORD>(2 * pitch), plain.put())));
        BYTE* data = nullptr;
        ASSERT_TRUE(SUCCEEDED(plain->Lock(&data, nullptr, nullptr)));
        for (std::size_t r = 0; r < 2; ++r) {
            const std::size_t at = (stride < 0 ? 1 - r : r) * pitch;
            std::memcpy(data + at, picture.data() + r * 12, 12);
        }
        ASSERT_TRUE(SUCCEEDED(plain->Unlock()));
        ASSERT_TRUE(SUCCEEDED(plain->SetCurrentLength(static_cast<DWORD>(2 * pitch))));
        const std::optional<Bytes> copied = copy_picture(*plain.get(), layout);
        ASSERT_TRUE(copied.has_value());
        EXPECT_EQ(std::vector<std::uint8_t>(copied->span().begin(), copied->span().end()), picture);
    }
}

TEST_F(RealBuffers, ABufferSmallerThanThePictureIsRefused) {
    // A 2-D buffer made for a smaller picture than the one agreed.
    LONG pitch = 0;
    const PictureLayout made{4, 2, PixelFormat::Bgra, std::nullopt};
    ComPtr<IMFMediaBuffer> small = filled_2d(made, kRgb32, false, packed_picture(made), &pitch);
    ASSERT_TRUE(small);
    EXPECT_FALSE(copy_picture(*small.get(), PictureLayout{4, 64, PixelFormat::Bgra, std::nullopt}).has_value());
    EXPECT_FALSE(copy_picture(*small.get(), PictureLayout{64, 2, PixelFormat::Bgra, std::nullopt}).has_value());
    EXPECT_TRUE(copy_picture(*small.get(), made).has_value()) << "the buffer is unlocked after a refusal";

    ComPtr<IMFMediaBuffer> plain;
    ASSERT_TRUE(SUCCEEDED(MFCreateMemoryBuffer(64, plain.put())));
    ASSERT_TRUE(SUCCEEDED(plain->SetCurrentLength(31)));
    EXPECT_FALSE(copy_picture(*plain.get(), PictureLayout{4, 2, PixelFormat::Bgra, std::nullopt}).has_value());
    ASSERT_TRUE(SUCCEEDED(plain->SetCurrentLength(32)));
    EXPECT_TRUE(copy_picture(*plain.get(), PictureLayout{4, 2, PixelFormat::Bgra, std::nullopt}).has_value());
}

}  // namespace
}  // namespace tavrinel::device::camera
