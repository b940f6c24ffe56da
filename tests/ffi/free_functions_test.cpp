// The free functions release exactly what the library handed out and reset records, so a second
// call is harmless. AddressSanitizer and LeakSanitizer in the test build catch a missed or double
// release.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "core/bytes.hpp"
#include "ffi/fault_seam.hpp"
#include "ffi/hand_out.hpp"
#include "ffi/replay_clip_handle.hpp"
#include "tavrinel/tavrinel.h"

namespace tavrinel::ffi {
namespace {

// Only a source for hand_out_bytes, which supplies the buffers that the tests release. It is not
// empty, so a filled record starts with a real pointer and a length of 4 that a free must reset.
constexpr std::array<std::uint8_t, 4> kPayload = {1, 2, 3, 4};

// Works for any record with data and len members. It overwrites them without releasing anything,
// so the record must be empty or already freed.
template <class Record>
void fill(Record& record) {
    const HandedBytes handed = hand_out_bytes(kPayload);
    record.data = handed.data;
    record.len = handed.len;
}

TEST(FreeFunctions, BuffersAndNullInputs) {
    HandedBytes handed = hand_out_bytes(kPayload);
    tavrinel_buffer_free(handed.data, handed.len);
    handed = hand_out_bytes(kPayload);
    // The pipeline's own buffer free accepts a buffer from the same hand_out_bytes as the general
    // one.
    tavrinel_pipeline_ffi_buffer_free(handed.data, handed.len);

    tavrinel_buffer_free(nullptr, 0);
    // A NULL pointer with a nonzero length still means nothing to release: the pointer decides,
    // and the length must not lead to a read. The array frees below have to stop before walking
    // their claimed elements.
    tavrinel_buffer_free(nullptr, 7);
    tavrinel_placements_free(nullptr, 5);
    tavrinel_encoder_support_free(nullptr, 2);
    tavrinel_ts_demuxer_finish_free(nullptr, 3);
    tavrinel_gpu_adapter_list_free(nullptr, 1);
    tavrinel_packet_free(nullptr);
    tavrinel_stream_info_free(nullptr);
    tavrinel_audio_frame_free(nullptr);
    tavrinel_pipeline_ffi_packet_free(nullptr);
    tavrinel_device_hotplug_event_free(nullptr);
    tavrinel_replay_clip_free(nullptr);
}

TEST(FreeFunctions, RecordFreesResetAndAreIdempotent) {
    TavrinelPacket packet{};
    fill(packet);
    tavrinel_packet_free(&packet);
    EXPECT_EQ(packet.data, nullptr);
    EXPECT_EQ(packet.len, 0u);
    // The first call left NULL and 0 behind, so this one finds nothing to release. Without that
    // reset it would free the same buffer twice.
    tavrinel_packet_free(&packet);

    TavrinelStreamInfo info{};
    const HandedBytes config = hand_out_bytes(kPayload);
    info.codec_config = config.data;
    info.codec_config_len = config.len;
    tavrinel_stream_info_free(&info);
    EXPECT_EQ(info.codec_config, nullptr);
    EXPECT_EQ(info.codec_config_len, 0u);
    tavrinel_stream_info_free(&info);

    TavrinelAudioFrame audio{};
    fill(audio);
    tavrinel_audio_frame_free(&audio);
    tavrinel_audio_frame_free(&audio);
    // A freed record can be filled again. The desktop variant then releases the same record type
    // as tavrinel_audio_frame_free.
    fill(audio);
    tavrinel_desktop_audio_frame_free(&audio);
    EXPECT_EQ(audio.data, nullptr);

    TavrinelCameraFrame camera{};
    fill(camera);
    tavrinel_camera_frame_free(&camera);
    TavrinelVideoFrame desktop{};
    fill(desktop);
    tavrinel_desktop_frame_free(&desktop);
    TavrinelDecodedVideoFrame decoded_video{};
    fill(decoded_video);
    tavrinel_decoded_video_frame_free(&decoded_video);
    TavrinelDecodedAudioFrame decoded_audio{};
    fill(decoded_audio);
    tavrinel_decoded_audio_frame_free(&decoded_audio);
    // Each record held 4 bytes, so a single free that forgets to reset its length makes the sum 4
    // or more.
    EXPECT_EQ(camera.len + desktop.len + decoded_video.len + decoded_audio.len, 0u);

    TavrinelPipelinePacket pipeline_packet{};
    fill(pipeline_packet);
    tavrinel_pipeline_ffi_packet_free(&pipeline_packet);
    tavrinel_pipeline_ffi_packet_free(&pipeline_packet);
    TavrinelPipelineStreamInfo pipeline_info{};
    const HandedBytes pipeline_config = hand_out_bytes(kPayload);
    pipeline_info.codec_config = pipeline_config.data;
    pipeline_info.codec_config_len = pipeline_config.len;
    tavrinel_pipeline_ffi_stream_info_free(&pipeline_info);
    EXPECT_EQ(pipeline_info.codec_config, nullptr);
    EXPECT_EQ(pipeline_info.codec_config_len, 0u);
}

// A zeroed record that never owned anything must pass through the free unchanged.
TEST(FreeFunctions, EmptyPayloadRecordStaysEmpty) {
    TavrinelPacket packet{};
    tavrinel_packet_free(&packet);
    EXPECT_EQ(packet.data, nullptr);
    EXPECT_EQ(packet.len, 0u);
}

TEST(FreeFunctions, ArraysReleaseWhatTheyOwn) {
    std::vector<int> three = {1, 2, 3};
    TavrinelPacket* packets = nullptr;
    std::size_t count = 0;
    // The callback runs for each source element and fills the matching record, so each packet here
    // owns a separate payload.
    hand_out_array(three, &packets, &count, [](int, TavrinelPacket& p) { fill(p); });
    ASSERT_EQ(count, 3u);
    // The pointer leads into the middle of the array, so this call may release only the payload
    // and not the record. The array free then meets an empty packet between two full ones.
    tavrinel_packet_free(&packets[1]);  // an empty payload among them
    // Releases the remaining payloads as well as the array itself; the count tells it how many
    // records to visit.
    tavrinel_ts_demuxer_finish_free(packets, count);

    TavrinelGpuAdapter* adapters = nullptr;
    hand_out_array(three, &adapters, &count, [](int i, TavrinelGpuAdapter& a) {
        a.adapter_index = static_cast<std::uint32_t>(i);
        // Each adapter owns its own text, which the list free must release before the array.
        a.description = hand_out_text("adapter");
    });
    EXPECT_STREQ(adapters[2].description, "adapter");
    tavrinel_gpu_adapter_list_free(adapters, count);

    TavrinelPlacement* placements = nullptr;
    // These records are left without owned memory, so only the array has to be released.
    hand_out_array(three, &placements, &count, [](int, TavrinelPlacement&) {});
    tavrinel_placements_free(placements, count);

    TavrinelEncoderSupport* support = nullptr;
    hand_out_array(three, &support, &count, [](int, TavrinelEncoderSupport&) {});
    tavrinel_encoder_support_free(support, count);

    // placements still holds the address freed above and count is still 3, so the checks pass only
    // if an empty hand-out overwrites both.
    hand_out_array(std::vector<int>{}, &placements, &count, [](int, TavrinelPlacement&) {});
    EXPECT_EQ(placements, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST(FreeFunctions, HotplugEventText) {
    TavrinelHotplugEvent event{};
    event.device_id = hand_out_text("wasapi:{0.0.1}");
    // Releases the text inside the event but not the event, which lives on the stack; the reset
    // pointer makes the second call harmless.
    tavrinel_device_hotplug_event_free(&event);
    EXPECT_EQ(event.device_id, nullptr);
    tavrinel_device_hotplug_event_free(&event);
}

// The free returns no status, so a clip that is not released shows up only through LeakSanitizer.
TEST(FreeFunctions, ReplayClipReleasedEvenOnFault) {
    MediaPacket packet;
    packet.payload = Bytes::copy_of(kPayload);
    tavrinel_replay_clip_free(new TavrinelReplayClip{container::replay::ReplayClip({packet})});
    // Makes the next guarded call fault. The clip must still be deleted on that path, as the
    // caller has given up the pointer and cannot retry.
    fault_seam::arm();
    tavrinel_replay_clip_free(new TavrinelReplayClip{container::replay::ReplayClip({packet})});
    // Keeps an unused fault from reaching a later test.
    fault_seam::disarm();
}

}  // namespace
}  // namespace tavrinel::ffi
