/* tavrinel: the pipeline export family (decode sessions, encoders, encode sessions, probes).
 *
 * Threads: every decode session, encoder and encode session handle is used by one thread at a time
 * and works on the caller's thread; the process-wide start-up of the platform's media framework
 * runs once, and concurrent first opens wait for it. An encode session that pulls frames from a
 * capture handle uses that handle on the caller's thread, so the capture handle must not be in use
 * on another thread meanwhile. */
#ifndef TAVRINEL_PIPELINE_H
#define TAVRINEL_PIPELINE_H

#include "tavrinel/common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the pipeline family. */
typedef enum TavrinelPipelineStatus {
    TAVRINEL_PIPELINE_OK = 0,
    TAVRINEL_PIPELINE_INVALID_ARGUMENT = 1,
    TAVRINEL_PIPELINE_POISONED = 2,
    TAVRINEL_PIPELINE_NO_BACKEND = 3,
    TAVRINEL_PIPELINE_UNSUPPORTED_CONFIGURATION = 4,
    TAVRINEL_PIPELINE_INVALID_INPUT = 5,
    TAVRINEL_PIPELINE_ENCODER_BACKEND_FAILURE = 6,
    TAVRINEL_PIPELINE_ENCODER_CLOSED = 7,
    TAVRINEL_PIPELINE_MP4_INVALID_TRACK = 8,
    TAVRINEL_PIPELINE_MP4_INVALID_SAMPLE = 9,
    TAVRINEL_PIPELINE_MP4_INVALID_DATA = 10,
    TAVRINEL_PIPELINE_SESSION_FAILURE = 11, /* also: not available yet */
    TAVRINEL_PIPELINE_FAULT = 12,
    TAVRINEL_PIPELINE_DECODER_BACKEND_FAILURE = 13,
    TAVRINEL_PIPELINE_DECODER_CLOSED = 14
} TavrinelPipelineStatus;

/* The pipeline family's ABI version (7). Never fails. */
TAVRINEL_API uint32_t tavrinel_pipeline_ffi_abi_version(void) TAVRINEL_NOEXCEPT;

/* A packet of the audio encode session (48 bytes); owns its data until
 * tavrinel_pipeline_ffi_packet_free. */
typedef struct TavrinelPipelinePacket {
    int64_t pts;
    int64_t dts;
    int64_t duration;
    uint8_t keyframe;
    uint8_t discard;
    uint8_t* data;
    size_t len;
} TavrinelPipelinePacket;

/* The stream description of the audio encode session (48 bytes). reserved is set to 11 whenever
 * the library fills the record. codec_config is owned by the caller until
 * tavrinel_pipeline_ffi_stream_info_free; NULL with length 0 when empty. */
typedef struct TavrinelPipelineStreamInfo {
    uint32_t codec;
    uint32_t reserved;
    TavrinelTimeBase timebase;
    uint32_t sample_rate;
    uint16_t channels;
    uint8_t* codec_config;
    size_t codec_config_len;
} TavrinelPipelineStreamInfo;

/* A decoded picture in memory (48 bytes, NV12); owns its data until
 * tavrinel_decoded_video_frame_free. */
typedef struct TavrinelDecodedVideoFrame {
    int64_t pts;
    int64_t duration;
    uint32_t width;
    uint32_t height;
    uint32_t pixel_format;
    uint8_t* data;
    size_t len;
} TavrinelDecodedVideoFrame;

/* A block of decoded interleaved PCM (48 bytes); owns its data until
 * tavrinel_decoded_audio_frame_free. */
typedef struct TavrinelDecodedAudioFrame {
    int64_t pts;
    int64_t duration;
    uint32_t sample_rate;
    uint16_t channels;
    uint32_t sample_format;
    uint8_t* data;
    size_t len;
} TavrinelDecodedAudioFrame;

/* One entry of the encoder support probe (12 bytes). backend: 0 Os, 1 Nvenc, 2 QuickSync, 3 Amf,
 * 4 Vulkan, 5 Software. status: 0 available, 1 unavailable, 2 failed. path: when available the
 * encode path plus 1 (1 ZeroCopy, 2 GpuCopy, 3 CpuUpload, 4 Readback, 5 Software), else 0. */
typedef struct TavrinelEncoderSupport {
    uint32_t backend;
    uint32_t status;
    uint32_t path;
} TavrinelEncoderSupport;

/* Releases a byte buffer of exactly len bytes handed out by the library; the same function as
 * tavrinel_buffer_free. NULL or len 0 does nothing. */
TAVRINEL_API void tavrinel_pipeline_ffi_buffer_free(uint8_t* data, size_t len) TAVRINEL_NOEXCEPT;

/* Release the data (or codec configuration) of a record the library filled and reset the pointer
 * and length to NULL and 0; the record stays the caller's. NULL does nothing. One routine serves
 * both records: each keeps its pointer at offset 32 and its length at 40. */
TAVRINEL_API void tavrinel_pipeline_ffi_packet_free(TavrinelPipelinePacket* packet) TAVRINEL_NOEXCEPT;
TAVRINEL_API void tavrinel_pipeline_ffi_stream_info_free(TavrinelPipelineStreamInfo* info) TAVRINEL_NOEXCEPT;

/* Release a decoded frame's data and reset data and len to NULL and 0. NULL does nothing. */
TAVRINEL_API void tavrinel_decoded_video_frame_free(TavrinelDecodedVideoFrame* frame) TAVRINEL_NOEXCEPT;
TAVRINEL_API void tavrinel_decoded_audio_frame_free(TavrinelDecodedAudioFrame* frame) TAVRINEL_NOEXCEPT;

/* Releases an array of count entries handed out by the encoder support probe. NULL or count 0
 * does nothing. */
TAVRINEL_API void tavrinel_encoder_support_free(TavrinelEncoderSupport* entries, size_t count) TAVRINEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
