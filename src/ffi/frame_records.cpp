/*
 * Turns internal frames into C records and reads caller records back into frame storage. On the
 * way out, a frame is moved into a local, its bytes are copied into a block for the host, and a
 * local record is filled and then assigned to the caller's in one step. An exception from the copy
 * therefore leaves the caller's record as it was. GPU handles cross as pointers and numbers tagged
 * by a kind, and on the way in the fields that kind needs are checked first.
 */
#include "ffi/frame_records.hpp"

#include <cstring>
#include <utility>

#include "ffi/guard.hpp"
#include "ffi/hand_out.hpp"
#include "ffi/records.hpp"

namespace tavrinel::ffi {

namespace {

// Frame records carry the pixel and sample formats' numbers (and pixel_format_from_u32 reads
// them back).
constexpr std::pair<PixelFormat, std::uint32_t> kPixelFormatConstants[] = {
    {PixelFormat::Nv12, TAVRINEL_PIXEL_FORMAT_NV12},
    {PixelFormat::Yuv420Planar, TAVRINEL_PIXEL_FORMAT_YUV420_PLANAR},
    {PixelFormat::Bgra, TAVRINEL_PIXEL_FORMAT_BGRA},
};
// picture_record casts the enumerator straight to its number, so one that drifts from its C
// constant must stop the build.
static_assert(values_match_c_constants(kPixelFormatConstants));
constexpr std::pair<SampleFormat, std::uint32_t> kSampleFormatConstants[] = {
    {SampleFormat::S16, TAVRINEL_SAMPLE_FORMAT_S16},
    {SampleFormat::S32, TAVRINEL_SAMPLE_FORMAT_S32},
    {SampleFormat::F32, TAVRINEL_SAMPLE_FORMAT_F32},
};
// The cast in audio_record_of relies on this in the same way.
static_assert(values_match_c_constants(kSampleFormatConstants));

constexpr std::uint32_t kNoCForm = 255;
constexpr std::uint32_t kStorageBytes = 0;
constexpr std::uint32_t kStorageGpu = 1;

// The picture fields every video frame record starts with.
template <class Record>
Record picture_record(const VideoFrame& frame) {
    // Value-initialised, so fields not set here, such as the GPU block of a frame in memory, go
    // out as zero.
    Record out{};
    out.pts = frame.pts;
    out.duration = frame.duration;
    out.width = frame.width;
    out.height = frame.height;
    out.pixel_format = static_cast<std::uint32_t>(frame.pixel_format);
    return out;
}

}  // namespace

TavrinelGpuFrame gpu_frame_handle_to_c(GpuFrameHandle&& handle) {
    const GpuFrameHandle taken = std::move(handle);
    // Resets the source explicitly, so the consumed handle no longer names the resource, whatever
    // its move leaves behind.
    handle = GpuFrameHandle{};
    // All-zero bytes, padding included: the host gets no stale bytes of ours.
    TavrinelGpuFrame gpu;
    std::memset(&gpu, 0, sizeof gpu);
    switch (taken.kind) {
        case GpuFrameHandle::kD3d11Texture:
            gpu.handle = taken.pointer;
            gpu.subresource = taken.subresource;
            break;
        case 1:
        case 2:
        case 3:
        case 4: gpu.handle = taken.pointer; break;
        case GpuFrameHandle::kPair:
            gpu.handle = taken.pointer;
            gpu.handle2 = taken.word;
            break;
        // This kind travels in handle3 alone; handle and handle2 stay zero.
        case GpuFrameHandle::kSecondPointer: gpu.handle3 = taken.pointer2; break;
        // Returns early, because the assignment after the switch would overwrite 255 with the
        // internal kind.
        default: gpu.kind = kNoCForm; return gpu;
    }
    gpu.kind = taken.kind;
    return gpu;
}

std::optional<GpuFrameHandle> gpu_frame_handle_from_c(const TavrinelGpuFrame& gpu) {
    GpuFrameHandle handle;
    // Stored before it is checked; an unknown kind reaches the default case, which discards the
    // handle.
    handle.kind = gpu.kind;
    switch (gpu.kind) {
        case GpuFrameHandle::kD3d11Texture:
            if (gpu.handle == nullptr) return std::nullopt;
            handle.pointer = gpu.handle;
            handle.subresource = gpu.subresource;
            return handle;
        case 1:
        case 2:
        case 3:
        case 4:
            if (gpu.handle == nullptr) return std::nullopt;
            handle.pointer = gpu.handle;
            return handle;
        case GpuFrameHandle::kPair:
            // Both halves are needed: a valid pointer with handle2 at 0 is refused too.
            if (gpu.handle == nullptr || gpu.handle2 == 0) return std::nullopt;
            handle.pointer = gpu.handle;
            handle.word = gpu.handle2;
            return handle;
        case GpuFrameHandle::kSecondPointer:
            handle.pointer2 = gpu.handle3;
            return handle;
        default: return std::nullopt;
    }
}

void desktop_frame_to_c(VideoFrame&& frame, TavrinelVideoFrame& record) {
    VideoFrame taken = std::move(frame);
    TavrinelVideoFrame out = picture_record<TavrinelVideoFrame>(taken);
    if (const Bytes* bytes = taken.bytes()) {
        // The internal bytes go away with the local frame, so the host needs a block of its own.
        const HandedBytes copy = hand_out_bytes(*bytes);
        out.storage = kStorageBytes;
        out.data = copy.data;
        out.len = copy.len;
    } else {
        out.storage = kStorageGpu;
        // Without bytes the storage has to hold a GPU handle; std::get throws if it does not,
        // before the caller's record is touched.
        out.gpu = gpu_frame_handle_to_c(std::move(std::get<GpuFrameHandle>(taken.storage)));
    }
    record = out;
}

namespace {

// A picture in memory, consuming it; false for a frame without bytes, the record left untouched.
template <class Record>
bool bytes_frame_to_c(VideoFrame&& frame, Record& record) {
    // Taken before the check, so a refused frame is consumed as well.
    VideoFrame taken = std::move(frame);
    const Bytes* bytes = taken.bytes();
    // Refused before anything is copied, so there is no block to give back.
    if (bytes == nullptr) return false;
    const HandedBytes copy = hand_out_bytes(*bytes);
    Record out = picture_record<Record>(taken);
    out.data = copy.data;
    out.len = copy.len;
    record = out;
    return true;
}

}  // namespace

std::int32_t camera_frame_to_c(VideoFrame&& frame, TavrinelCameraFrame& record) {
    return bytes_frame_to_c(std::move(frame), record) ? TAVRINEL_DEVICE_OK : TAVRINEL_DEVICE_UNSUPPORTED_CONFIGURATION;
}

std::int32_t decoded_video_frame_to_c(VideoFrame&& frame, TavrinelDecodedVideoFrame& record) {
    return bytes_frame_to_c(std::move(frame), record) ? TAVRINEL_PIPELINE_OK
                                                       : TAVRINEL_PIPELINE_UNSUPPORTED_CONFIGURATION;
}

// Only storage 1 selects the GPU block; any other number is read as bytes.
std::optional<std::variant<Bytes, GpuFrameHandle>> video_storage_from_c(const TavrinelVideoFrame& record) {
    if (record.storage == kStorageGpu) {
        std::optional<GpuFrameHandle> handle = gpu_frame_handle_from_c(record.gpu);
        if (!handle) return std::nullopt;
        return std::variant<Bytes, GpuFrameHandle>(std::move(*handle));
    }
    // Must come before bytes_of, which turns NULL into an empty span whatever the length: NULL
    // with len 5 would otherwise pass as an empty picture.
    if (bad_data(record.data, record.len)) return std::nullopt;
    return std::variant<Bytes, GpuFrameHandle>(Bytes::copy_of(bytes_of(record.data, record.len)));
}

namespace {

// Both audio records share one layout: pts, duration, rate, channels, format, data, length.
template <class Record>
void audio_record_of(AudioFrame&& frame, Record& record) {
    AudioFrame taken = std::move(frame);
    const HandedBytes copy = hand_out_bytes(taken.payload);
    Record out{};
    out.pts = taken.pts;
    out.duration = taken.duration;
    out.sample_rate = taken.sample_rate;
    out.channels = taken.channels;
    out.sample_format = static_cast<std::uint32_t>(taken.format);
    out.data = copy.data;
    out.len = copy.len;
    // Overwrites the record without looking at its old pointer, so a caller reusing a record has
    // to free the earlier data first.
    record = out;
}

}  // namespace

void audio_frame_to_c(AudioFrame&& frame, TavrinelAudioFrame& record) {
    audio_record_of(std::move(frame), record);
}

void audio_frame_to_c(AudioFrame&& frame, TavrinelDecodedAudioFrame& record) {
    audio_record_of(std::move(frame), record);
}

}  // namespace tavrinel::ffi
