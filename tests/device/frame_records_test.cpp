#include <gtest/gtest.h>

#include <cstring>

#include "ffi/frame_records.hpp"
#include "tavrinel/tavrinel.h"

namespace tavrinel::ffi {
namespace {

void* ptr(std::uintptr_t v) { return reinterpret_cast<void*>(v); }

VideoFrame bytes_frame(std::vector<std::uint8_t> data) {
    VideoFrame frame;
    frame.pts = 3;
    frame.duration = 1;
    frame.width = 2;
    frame.height = 2;
    frame.pixel_format = PixelFormat::Bgra;
    frame.storage = Bytes::copy_of(data);
    return frame;
}

VideoFrame gpu_frame(GpuFrameHandle handle) {
    VideoFrame frame;
    frame.width = 64;
    frame.height = 48;
    frame.storage = std::move(handle);
    return frame;
}

TEST(DesktopFrameToC, BytesGiveStorageZeroAndAnAllZeroGpuBlock) {
    TavrinelVideoFrame record;
    std::memset(&record, 0xAB, sizeof record);
    desktop_frame_to_c(bytes_frame({1, 2, 3, 4}), record);
    EXPECT_EQ(record.pts, 3);
    EXPECT_EQ(record.duration, 1);
    EXPECT_EQ(record.pixel_format, 2u);
    EXPECT_EQ(record.storage, 0u);
    ASSERT_EQ(record.len, 4u);
    EXPECT_EQ(record.data[3], 4);
    const TavrinelGpuFrame zero{};
    EXPECT_EQ(std::memcmp(&record.gpu, &zero, sizeof zero), 0);
    tavrinel_desktop_frame_free(&record);
    EXPECT_EQ(record.data, nullptr);

    desktop_frame_to_c(bytes_frame({}), record);
    EXPECT_EQ(record.data, nullptr);
    EXPECT_EQ(record.len, 0u);
}

TEST(GpuFrameHandleToC, PutsEachKindInItsFields) {
    struct Case {
        const char* name;
        GpuFrameHandle handle;
        TavrinelGpuFrame expected;
    };
    const Case cases[] = {
        {"texture", {0, ptr(0x10), 0, 2, nullptr, {}}, {0, ptr(0x10), 0, 2, nullptr}},
        {"kind 3", {3, ptr(0x30), 0, 0, nullptr, {}}, {3, ptr(0x30), 0, 0, nullptr}},
        {"pair", {5, ptr(0x50), 0x51, 0, nullptr, {}}, {5, ptr(0x50), 0x51, 0, nullptr}},
        {"second pointer", {6, nullptr, 0, 0, ptr(0x60), {}}, {6, nullptr, 0, 0, ptr(0x60)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuFrameHandle handle = c.handle;
        const TavrinelGpuFrame gpu = gpu_frame_handle_to_c(std::move(handle));
        EXPECT_EQ(gpu.kind, c.expected.kind);
        EXPECT_EQ(gpu.handle, c.expected.handle);
        EXPECT_EQ(gpu.handle2, c.expected.handle2);
        EXPECT_EQ(gpu.subresource, c.expected.subresource);
        EXPECT_EQ(gpu.handle3, c.expected.handle3);
    }
}

TEST(DesktopFrameToC, AnOwnedRecordHasNoCFormAndIsReleased) {
    auto record_alive = std::make_shared<int>(7);
    std::weak_ptr<int> watch = record_alive;
    GpuFrameHandle handle;
    handle.kind = GpuFrameHandle::kOwnedRecord;
    handle.pointer = ptr(0x70);
    handle.record = std::move(record_alive);
    TavrinelVideoFrame record{};
    desktop_frame_to_c(gpu_frame(std::move(handle)), record);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(record.storage, 1u);
    EXPECT_EQ(record.data, nullptr);
    EXPECT_EQ(record.gpu.kind, 255u);
    EXPECT_EQ(record.gpu.handle, nullptr);
    EXPECT_EQ(record.width, 64u);
}

TEST(CameraFrameToC, RefusesAGpuFrameAndLeavesTheRecordAlone) {
    TavrinelCameraFrame record{};
    record.pts = 99;
    EXPECT_EQ(camera_frame_to_c(gpu_frame({0, ptr(0x10), 0, 0, nullptr, {}}), record), 3);
    EXPECT_EQ(record.pts, 99);
    EXPECT_EQ(record.data, nullptr);

    ASSERT_EQ(camera_frame_to_c(bytes_frame({9, 8}), record), 0);
    EXPECT_EQ(record.pts, 3);
    ASSERT_EQ(record.len, 2u);
    EXPECT_EQ(record.data[0], 9);
    tavrinel_camera_frame_free(&record);
}

TEST(GpuFrameHandleFromC, NeedsThePointersItsKindCarries) {
    struct Case {
        const char* name;
        TavrinelGpuFrame gpu;
        bool accepted;
    };
    const Case cases[] = {
        {"texture", {0, ptr(1), 0, 3, nullptr}, true},
        {"texture without pointer", {0, nullptr, 0, 0, nullptr}, false},
        {"kind 4", {4, ptr(1), 0, 0, nullptr}, true},
        {"kind 2 without pointer", {2, nullptr, 0, 0, nullptr}, false},
        {"pair", {5, ptr(1), 2, 0, nullptr}, true},
        {"pair without second", {5, ptr(1), 0, 0, nullptr}, false},
        {"second pointer NULL", {6, nullptr, 0, 0, nullptr}, true},
        {"no C form", {255, ptr(1), 0, 0, nullptr}, false},
        {"kind 7", {7, ptr(1), 0, 0, nullptr}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto handle = gpu_frame_handle_from_c(c.gpu);
        ASSERT_EQ(handle.has_value(), c.accepted);
        if (!handle) continue;
        EXPECT_EQ(handle->kind, c.gpu.kind);
        GpuFrameHandle copy = *handle;
        const TavrinelGpuFrame back = gpu_frame_handle_to_c(std::move(copy));
        EXPECT_EQ(back.kind, c.gpu.kind) << "round trip";
        EXPECT_EQ(back.handle, c.gpu.handle);
        EXPECT_EQ(back.handle2, c.gpu.handle2);
        EXPECT_EQ(back.subresource, c.gpu.subresource);
        EXPECT_EQ(back.handle3, c.gpu.handle3);
    }
}

TEST(VideoStorageFromC, ReadsBytesOrTheGpuBlockByStorage) {
    const std::uint8_t data[] = {5, 6, 7};
    TavrinelVideoFrame record{};
    record.data = const_cast<std::uint8_t*>(data);
    record.len = 3;
    auto storage = video_storage_from_c(record);
    ASSERT_TRUE(storage.has_value());
    EXPECT_EQ(std::get<Bytes>(*storage), Bytes::copy_of(data));

    record.data = nullptr;
    EXPECT_FALSE(video_storage_from_c(record).has_value());
    record.len = 0;
    EXPECT_TRUE(std::get<Bytes>(*video_storage_from_c(record)).empty());

    record.storage = 1;
    record.gpu = {5, ptr(1), 0, 0, nullptr};
    EXPECT_FALSE(video_storage_from_c(record).has_value());
    record.gpu = {6, nullptr, 0, 0, nullptr};
    EXPECT_EQ(std::get<GpuFrameHandle>(*video_storage_from_c(record)).kind, 6u);
}

TEST(AudioFrameToC, CopiesTheBlockAndLeavesAnEmptyOneWithoutData) {
    AudioFrame frame;
    frame.pts = 480;
    frame.duration = 2;
    frame.sample_rate = 48000;
    frame.channels = 2;
    frame.format = SampleFormat::F32;
    frame.payload = Bytes::copy_of(std::vector<std::uint8_t>(16, 0x3F));
    TavrinelAudioFrame record{};
    audio_frame_to_c(std::move(frame), record);
    EXPECT_EQ(record.pts, 480);
    EXPECT_EQ(record.duration, 2);
    EXPECT_EQ(record.sample_rate, 48000u);
    EXPECT_EQ(record.channels, 2u);
    EXPECT_EQ(record.sample_format, 2u);
    ASSERT_EQ(record.len, 16u);
    tavrinel_audio_frame_free(&record);

    audio_frame_to_c(AudioFrame{}, record);
    EXPECT_EQ(record.data, nullptr);
    EXPECT_EQ(record.len, 0u);
}

}  // namespace
}  // namespace tavrinel::ffi
