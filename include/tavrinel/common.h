/* tavrinel: types shared by the three export families.
 *
 * Ownership in one sentence: everything the library hands out (handles, byte buffers, payloads,
 * arrays, texts) is a fresh allocation owned by the caller until the matching _close or _free
 * function; everything handed in is copied before the call returns.
 *
 * Threads in one sentence: every export runs on the caller's thread, and a handle carries no lock,
 * so a handle is used by one thread at a time (the caller serialises calls on it) while different
 * handles may be used from different threads at once; each family's header says where it allows
 * more.
 *
 * Statuses: every export that can fail returns an int32_t code of its family
 * (TavrinelContainerStatus in container.h, TavrinelDeviceStatus in device.h,
 * TavrinelPipelineStatus in pipeline.h), 0 for success. Every export that works on a handle
 * answers the same three ways, which the function comments do not repeat:
 * - 1 (invalid argument) for a NULL handle, out pointer or input record, before anything else;
 *   1 also for a data pointer that is NULL with a non-zero length (NULL with length 0 is an empty
 *   buffer);
 * - the family's poisoned code (container 8, device 2, pipeline 2) once the handle is poisoned:
 *   the call does no work;
 * - the family's fault code (container 7, device 10, pipeline 12) when the call meets an internal
 *   fault: the fault goes no further than the call, and the handle is poisoned from then on. A
 *   poisoned handle still has to be closed; its close releases everything as usual.
 * Stream counts answer 0 instead of these codes. The capture geometry, window border and audio
 * capture format queries answer the fault code without poisoning. The audio encoder, the
 * automatic encoder and replay clips have no poisoned flag: a fault answers the fault code and
 * later calls run as usual. Opens and calls without a handle answer 1 for a NULL argument and the
 * fault code for a fault, with no handle made. No other failure poisons a handle. Where a
 * function departs from this, or clears its outputs before the poisoned check, its comment says
 * so. */
#ifndef TAVRINEL_COMMON_H
#define TAVRINEL_COMMON_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(TAVRINEL_BUILDING_FFI)
#    define TAVRINEL_API __declspec(dllexport)
#  elif defined(TAVRINEL_STATIC)
#    define TAVRINEL_API
#  else
#    define TAVRINEL_API __declspec(dllimport)
#  endif
#else
#  define TAVRINEL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#  define TAVRINEL_NOEXCEPT noexcept
extern "C" {
#else
#  define TAVRINEL_NOEXCEPT
#endif

/* A timestamp or duration t in this time base stands for t * num / den seconds. A zero den is
 * never valid. 16 bytes: num at 0, den at 8, then 4 bytes of padding. */
typedef struct TavrinelTimeBase {
    uint64_t num;
    uint32_t den;
} TavrinelTimeBase;

/* Codec values carried in the codec field of the records below. */
typedef enum TavrinelCodec {
    TAVRINEL_CODEC_H264 = 0,
    TAVRINEL_CODEC_HEVC = 1,
    TAVRINEL_CODEC_AV1 = 2,
    TAVRINEL_CODEC_VP9 = 3,
    TAVRINEL_CODEC_AAC = 4,
    TAVRINEL_CODEC_OPUS = 5,
    TAVRINEL_CODEC_MP3 = 6,
    TAVRINEL_CODEC_VORBIS = 7,
    TAVRINEL_CODEC_WEBVTT = 8,
    TAVRINEL_CODEC_TX3G = 9,
    TAVRINEL_CODEC_RAW_VIDEO = 10,
    TAVRINEL_CODEC_RAW_AUDIO = 11,
    TAVRINEL_CODEC_VP8 = 12,
    TAVRINEL_CODEC_PRORES_422_PROXY = 13,
    TAVRINEL_CODEC_PRORES_422_LT = 14,
    TAVRINEL_CODEC_PRORES_422 = 15,
    TAVRINEL_CODEC_PRORES_422_HQ = 16,
    TAVRINEL_CODEC_PRORES_4444 = 17,
    TAVRINEL_CODEC_PRORES_4444_XQ = 18
} TavrinelCodec;

/* One compressed packet (56 bytes): the output of every demuxer poll and the input of every
 * packet push, so a demuxed packet can be passed on unchanged. Times are in the stream's time
 * base. keyframe and discard are 0 or 1 in every record the library writes. A packet the library
 * fills owns its data until tavrinel_packet_free; a packet the caller passes in stays the
 * caller's. An empty payload is data NULL with len 0. */
typedef struct TavrinelPacket {
    uint32_t stream_id;
    int64_t pts;
    int64_t dts;
    int64_t duration;
    uint8_t keyframe;
    uint8_t discard;
    const uint8_t* data;
    size_t len;
} TavrinelPacket;

/* One stream description (64 bytes), filled by every _stream_at export. width and height are 0
 * for audio; sample_rate and channels are 0 for video. codec_config is a copy owned by the caller
 * until tavrinel_stream_info_free; NULL with length 0 when the stream has none. */
typedef struct TavrinelStreamInfo {
    uint32_t stream_id;
    uint32_t codec;
    TavrinelTimeBase timebase;
    uint8_t is_video;
    uint32_t width;
    uint32_t height;
    uint32_t sample_rate;
    uint16_t channels;
    const uint8_t* codec_config;
    size_t codec_config_len;
} TavrinelStreamInfo;

/* Releases a byte buffer of exactly len bytes that the library handed out (byte-stream polls,
 * finish functions). NULL or len 0 does nothing. The same function as
 * tavrinel_pipeline_ffi_buffer_free. */
TAVRINEL_API void tavrinel_buffer_free(uint8_t* data, size_t len) TAVRINEL_NOEXCEPT;

/* Releases the data of a packet the library filled and resets data and len to NULL and 0; the
 * record itself stays the caller's. NULL, or a packet without data, does nothing, so a second
 * call on the same record is harmless. */
TAVRINEL_API void tavrinel_packet_free(TavrinelPacket* packet) TAVRINEL_NOEXCEPT;

/* Releases the codec configuration of a stream description the library filled and resets it to
 * NULL and 0. NULL, or a description without configuration, does nothing. */
TAVRINEL_API void tavrinel_stream_info_free(TavrinelStreamInfo* info) TAVRINEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
