// The free functions through which the caller gives back what the library handed out. None runs
// under the fault guard except the replay clip's, which releases a clip as a close releases a
// handle. The record-based ones reset the record, so a second call does nothing.

#include "ffi/family.hpp"
#include "ffi/guard.hpp"
#include "ffi/hand_out.hpp"
#include "ffi/replay_clip_handle.hpp"
#include "tavrinel/tavrinel.h"

using namespace tavrinel::ffi;

namespace {

// The pointer comes by value and cannot be reset for the caller, so a buffer may be given back
// only once. A zero length means no block was handed out.
void free_buffer(std::uint8_t* data, std::size_t len) noexcept {
    if (data != nullptr && len != 0) release_block(data);
}

// One routine serves every frame record and both pipeline records: each keeps its pointer at 32
// and its length at 40.
template <class Record>
constexpr bool kDataAt32 = offsetof(Record, data) == 32 && offsetof(Record, len) == 40;
// free_record reaches the fields by name, which is why it can also serve TavrinelPacket, a type
// not listed here. The offsets pin the layout that C callers see.
static_assert(kDataAt32<TavrinelAudioFrame> && kDataAt32<TavrinelCameraFrame> &&
              kDataAt32<TavrinelVideoFrame> && kDataAt32<TavrinelDecodedVideoFrame> &&
              kDataAt32<TavrinelDecodedAudioFrame> && kDataAt32<TavrinelPipelinePacket>);
// Checked separately because its fields have other names than the template expects.
static_assert(offsetof(TavrinelPipelineStreamInfo, codec_config) == 32 &&
              offsetof(TavrinelPipelineStreamInfo, codec_config_len) == 40);

template <class Record>
void free_record(Record* record) noexcept {
    if (record == nullptr) return;
    // Gives back only the data; the record itself is the caller's memory and is not released.
    release_record_data(record->data, record->len);
}

// Releases the block alone and looks at no element, so it suits only element types that own
// nothing. Arrays whose elements hold pointers need a loop first, as in the packet and adapter
// functions below.
template <class Record>
void free_array(Record* records, std::size_t count) noexcept {
    if (records != nullptr && count != 0) release_block(records);
}

}  // namespace

extern "C" {

TAVRINEL_API void tavrinel_buffer_free(std::uint8_t* data, std::size_t len) noexcept {
    free_buffer(data, len);
}

TAVRINEL_API void tavrinel_pipeline_ffi_buffer_free(std::uint8_t* data, std::size_t len) noexcept {
    free_buffer(data, len);
}

TAVRINEL_API void tavrinel_packet_free(TavrinelPacket* packet) noexcept { free_record(packet); }

TAVRINEL_API void tavrinel_stream_info_free(TavrinelStreamInfo* info) noexcept {
    // The fields are read through the pointer on the next line, so NULL has to leave here.
    if (info == nullptr) return;
    release_record_data(info->codec_config, info->codec_config_len);
}

TAVRINEL_API void tavrinel_audio_frame_free(TavrinelAudioFrame* frame) noexcept { free_record(frame); }

TAVRINEL_API void tavrinel_desktop_audio_frame_free(TavrinelAudioFrame* frame) noexcept {
    free_record(frame);
}

TAVRINEL_API void tavrinel_camera_frame_free(TavrinelCameraFrame* frame) noexcept { free_record(frame); }

TAVRINEL_API void tavrinel_desktop_frame_free(TavrinelVideoFrame* frame) noexcept { free_record(frame); }

TAVRINEL_API void tavrinel_decoded_video_frame_free(TavrinelDecodedVideoFrame* frame) noexcept {
    free_record(frame);
}

TAVRINEL_API void tavrinel_decoded_audio_frame_free(TavrinelDecodedAudioFrame* frame) noexcept {
    free_record(frame);
}

TAVRINEL_API void tavrinel_pipeline_ffi_packet_free(TavrinelPipelinePacket* packet) noexcept {
    free_record(packet);
}

TAVRINEL_API void tavrinel_pipeline_ffi_stream_info_free(TavrinelPipelineStreamInfo* info) noexcept {
    if (info == nullptr) return;
    release_record_data(info->codec_config, info->codec_config_len);
}

TAVRINEL_API void tavrinel_placements_free(TavrinelPlacement* placements, std::size_t count) noexcept {
    free_array(placements, count);
}

TAVRINEL_API void tavrinel_encoder_support_free(TavrinelEncoderSupport* entries,
                                                std::size_t count) noexcept {
    free_array(entries, count);
}

TAVRINEL_API void tavrinel_ts_demuxer_finish_free(TavrinelPacket* packets, std::size_t count) noexcept {
    if (packets == nullptr || count == 0) return;
    // Packet data goes first, because the pointers to it live in the block released afterwards.
    // The count must be the one handed out: a smaller one leaks the remaining packets' data, a
    // larger one reads past the end.
    for (std::size_t i = 0; i < count; ++i) free_record(&packets[i]);
    release_block(packets);
}

TAVRINEL_API void tavrinel_gpu_adapter_list_free(TavrinelGpuAdapter* adapters, std::size_t count) noexcept {
    if (adapters == nullptr || count == 0) return;
    // Each description is a separate block made when the list was built, and its pointer is lost
    // once the array is gone.
    for (std::size_t i = 0; i < count; ++i) release_block(adapters[i].description);
    release_block(adapters);
}

TAVRINEL_API void tavrinel_device_hotplug_event_free(TavrinelHotplugEvent* event) noexcept {
    if (event == nullptr) return;
    release_block(event->device_id);
    // Makes a second call pass NULL instead of the released block.
    event->device_id = nullptr;
}

// Unlike the records, the clip itself is deleted, so the pointer is dead afterwards and must not
// be passed again. The close operation has nothing to do, and the status is dropped because the
// function returns nothing. The owning pointer inside close deletes the clip even when the guard
// catches a fault.
TAVRINEL_API void tavrinel_replay_clip_free(TavrinelReplayClip* clip) noexcept {
    (void)close<ContainerFamily>(clip, [](TavrinelReplayClip&) { return ContainerFamily::kOk; });
}

}
