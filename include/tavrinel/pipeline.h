/* tavrinel: the pipeline export family (decode sessions, encoders, encode sessions, probes).
 *
 * Threads: every decode session, encoder and encode session handle is used by one thread at a time
 * and works on the caller's thread; the process-wide start-up of the platform's media framework
 * runs once, and concurrent first opens wait for it. An encode session that pulls frames from a
 * capture handle uses that handle on the caller's thread, so the capture handle must not be in use
 * on another thread meanwhile.
 *
 * Statuses are TavrinelPipelineStatus codes; what every call answers for a NULL argument, a
 * poisoned handle and a caught fault (1, 2, 12) is stated in common.h. */
#ifndef TAVRINEL_PIPELINE_H
#define TAVRINEL_PIPELINE_H

#include "tavrinel/common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the pipeline family. What 1, 2 and 12 answer on every handle is stated once, in
 * common.h. */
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

/* An audio decode session's configuration (48 bytes), made by the two constructors below.
 * codec: TAVRINEL_CODEC_AAC or TAVRINEL_CODEC_OPUS. time_base: for AAC the unit of the packets'
 * and frames' timestamps; for Opus the longest frame the stream uses, a whole number of 2.5 ms as
 * every Opus frame is (1/50 for 20 ms frames, 3/25 for 120 ms), from which the session sizes its
 * output: a packet decoding to more is refused.
 * codec_config: AAC's AudioSpecificConfig, borrowed until the open, which copies it; NULL for
 * Opus. */
typedef struct TavrinelAudioDecodeConfig {
    uint32_t codec;
    uint32_t sample_rate;
    uint16_t channels;
    TavrinelTimeBase time_base;
    const uint8_t* codec_config;
    size_t codec_config_len;
} TavrinelAudioDecodeConfig;

/* An audio decode session: compressed packets in, blocks of interleaved 32-bit float PCM out. */
typedef struct TavrinelAudioDecodeSession TavrinelAudioDecodeSession;

/* Fill a configuration; the pointer is stored, not copied. Never fail. */
TAVRINEL_API TavrinelAudioDecodeConfig tavrinel_audio_decode_config_aac(uint32_t sample_rate, uint16_t channels,
                                                                        TavrinelTimeBase time_base,
                                                                        const uint8_t* config,
                                                                        size_t config_len) TAVRINEL_NOEXCEPT;
TAVRINEL_API TavrinelAudioDecodeConfig tavrinel_audio_decode_config_opus(uint32_t sample_rate, uint16_t channels,
                                                                         TavrinelTimeBase time_base) TAVRINEL_NOEXCEPT;

/* Opens a session; *out_session is NULL unless the call answers 0, and the session is the
 * caller's until tavrinel_audio_decode_session_close. 4 for a codec other than AAC and Opus; 5 for
 * a rate or channel count of 0, an empty AAC configuration or an Opus frame duration that is not
 * a whole number of samples and of 2.5 ms up to 120 ms (libopus conceals a lost packet only in
 * whole 2.5 ms); 1 for a NULL AAC configuration with a length; 3 for AAC on a machine without
 * Media Foundation; 13 when the platform's AAC decoder or libopus cannot be opened. */
TAVRINEL_API int32_t tavrinel_audio_decode_session_open(const TavrinelAudioDecodeConfig* config,
                                                        TavrinelAudioDecodeSession** out_session) TAVRINEL_NOEXCEPT;

/* Decodes one packet (copied before the call returns) and queues what it gives. An empty AAC
 * packet answers 5; an empty Opus packet stands for a lost one and queues a concealment block.
 * A discarded AAC packet is accepted and produces nothing. 14 after flush; 13 for a packet the
 * decoder refuses, the session staying usable. */
TAVRINEL_API int32_t tavrinel_audio_decode_session_push_packet(TavrinelAudioDecodeSession* session,
                                                               const TavrinelPacket* packet) TAVRINEL_NOEXCEPT;

/* The oldest decoded block: *out_has_frame 1 and the record filled (32-bit float samples owned by
 * the caller until tavrinel_decoded_audio_frame_free; data NULL for an empty block), or
 * *out_has_frame 0 and the record untouched. For AAC duration counts the block's sample frames
 * and the rate and channels are those of the decoded output, which may differ from the
 * configuration (SBR, parametric stereo); for Opus duration is the packet's. AAC: 4 when the
 * decoder changes its output to a format without float samples, 13 when the platform's decoder
 * fails; an Opus session has no failure of its own here. On a failure the record and
 * *out_has_frame are left as they were. */
TAVRINEL_API int32_t tavrinel_audio_decode_session_poll_frame(TavrinelAudioDecodeSession* session,
                                                              TavrinelDecodedAudioFrame* out_frame,
                                                              uint8_t* out_has_frame) TAVRINEL_NOEXCEPT;

/* The end of input: what the decoder still holds is queued for polling; later pushes answer 14,
 * a second flush answers 0. */
TAVRINEL_API int32_t tavrinel_audio_decode_session_flush(TavrinelAudioDecodeSession* session) TAVRINEL_NOEXCEPT;

/* Releases the session and every block not yet polled. NULL does nothing. */
TAVRINEL_API void tavrinel_audio_decode_session_close(TavrinelAudioDecodeSession* session) TAVRINEL_NOEXCEPT;

/* Whether this machine decodes a codec (only the low byte of codec is read): *out_result 0 when
 * the codec's decoder opens, 1 when a video decoder answers the codec or its output unsupported,
 * 2 for any other failure. Answers 0 with the result written, 1 for a NULL out_result, 12 (nothing
 * written) on an internal fault. For Opus the answer concerns the platform's Opus decoder (48000
 * Hz, stereo), which the audio decode sessions do not use: they decode Opus themselves wherever
 * the library runs, so a session opens for Opus even where this answers 2. */
TAVRINEL_API int32_t tavrinel_decoder_support(uint32_t codec, uint32_t* out_result) TAVRINEL_NOEXCEPT;

/* One entry of the encoder support probe (12 bytes). backend: 0 Os, 1 Nvenc, 2 QuickSync, 3 Amf,
 * 4 Vulkan, 5 Software. status: 0 available, 1 unavailable, 2 failed. path: when available the
 * encode path plus 1 (1 ZeroCopy, 2 GpuCopy, 3 CpuUpload, 4 Readback, 5 Software), else 0. */
typedef struct TavrinelEncoderSupport {
    uint32_t backend;
    uint32_t status;
    uint32_t path;
} TavrinelEncoderSupport;

/* Which encoder backends open on this machine for a codec (only its low byte is read) at a size:
 * each is opened from memory and dropped at once, so a probe loads and releases the vendor
 * runtimes; probe once and keep the answer. For a video codec six entries, in the order Os, Nvenc,
 * QuickSync, Vulkan, Software, Amf; for Opus (5) one, the library's own encoder (backend 5).
 * *out_entries: an array of *out_count entries the caller releases with
 * tavrinel_encoder_support_free. Answers 0; 1 for a NULL out pointer; 5 for a zero width or height;
 * 12 on an internal fault. Each out pointer given is set to NULL or 0 before anything else, also when
 * the other is NULL, so on any failure *out_entries is NULL and *out_count 0 (when given). */
TAVRINEL_API int32_t tavrinel_encoder_support_at(uint32_t codec, uint32_t width, uint32_t height,
                                                 TavrinelEncoderSupport** out_entries,
                                                 size_t* out_count) TAVRINEL_NOEXCEPT;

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
