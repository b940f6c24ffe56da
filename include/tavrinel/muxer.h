/* tavrinel: the generic muxer of the container family: fragmented MP4 or live WebM, written as
 * a push/poll object over bytes in memory. Statuses are TavrinelContainerStatus codes; what every
 * call answers for a NULL argument, a poisoned handle and a caught fault (1, 8, 7) is stated in
 * common.h. */
#ifndef TAVRINEL_MUXER_H
#define TAVRINEL_MUXER_H

#include "tavrinel/container.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A generic muxer: create, add every track, begin, then push packets and poll bytes; flush
 * closes the open fragments (MP4) or Cluster (WebM) so that every pushed packet can be polled.
 * Released with tavrinel_muxer_close. */
typedef struct TavrinelMuxer TavrinelMuxer;

/* The format numbers of tavrinel_muxer_create_for_format. */
enum {
    TAVRINEL_MUXER_FORMAT_FRAGMENTED_MP4 = 0,
    TAVRINEL_MUXER_FORMAT_WEBM = 1
};

/* An audio track (48 bytes). codec is a TavrinelCodec value; timebase is the unit of the
 * track's packet times (a zero den is refused). codec_config is copied; NULL is allowed with a
 * length of 0. On a WebM muxer stream_id is the TrackNumber and must not be 0. */
typedef struct TavrinelAudioTrackConfig {
    uint32_t stream_id;
    uint32_t codec;
    TavrinelTimeBase timebase;
    uint32_t sample_rate;
    uint16_t channels;
    const uint8_t* codec_config;
    size_t codec_config_len;
} TavrinelAudioTrackConfig;

/* A video track (48 bytes); as the audio record, with the picture size in pixels. */
typedef struct TavrinelVideoTrackConfig {
    uint32_t stream_id;
    uint32_t codec;
    TavrinelTimeBase timebase;
    uint32_t width;
    uint32_t height;
    const uint8_t* codec_config;
    size_t codec_config_len;
} TavrinelVideoTrackConfig;

/* One written sample in a muxer's output stream (32 bytes). stream_id is the id the sample was
 * pushed with (the file's MP4 track_ID is stream_id + 1); offset is the absolute position of the
 * sample's first byte from the start of everything the muxer has produced. */
typedef struct TavrinelPlacement {
    uint32_t stream_id;
    int64_t dts;
    uint64_t offset;
    uint32_t size;
} TavrinelPlacement;

/* Creates a fragmented MP4 muxer (a track's fragment closes at its next keyframe or after 30
 * samples) without placements. NULL only when a fault was caught. */
TAVRINEL_API TavrinelMuxer* tavrinel_muxer_create(void) TAVRINEL_NOEXCEPT;

/* Creates a WebM muxer for format 1 and a fragmented MP4 muxer (batch 30) for any other value.
 * NULL only when a fault was caught. */
TAVRINEL_API TavrinelMuxer* tavrinel_muxer_create_for_format(uint32_t format) TAVRINEL_NOEXCEPT;

/* Creates a fragmented MP4 muxer whose fragments close after at most `batch` samples (0 counts
 * as 1). NULL only when a fault was caught. */
TAVRINEL_API TavrinelMuxer* tavrinel_muxer_create_with_fragment_batch(size_t batch)
    TAVRINEL_NOEXCEPT;

/* Creates a fragmented MP4 muxer (batch 30) that records where every sample lands, for
 * tavrinel_muxer_poll_placements. NULL only when a fault was caught. */
TAVRINEL_API TavrinelMuxer* tavrinel_muxer_create_with_placements(void) TAVRINEL_NOEXCEPT;

/* Registers a track before begin. 1: NULL argument, NULL codec_config with a length, a codec
 * value outside the TavrinelCodec values, or a time base with a zero den; 2: after begin;
 * fragmented MP4: 3 for a stream id already registered (or a track the writer refuses), 9 for a
 * codec MP4 does not carry; WebM: 5 for stream id 0 or one already registered, 9 for a codec
 * WebM does not carry. A refused track changes nothing. */
TAVRINEL_API int32_t tavrinel_muxer_add_audio_track(
    TavrinelMuxer* muxer, const TavrinelAudioTrackConfig* config) TAVRINEL_NOEXCEPT;
TAVRINEL_API int32_t tavrinel_muxer_add_video_track(
    TavrinelMuxer* muxer, const TavrinelVideoTrackConfig* config) TAVRINEL_NOEXCEPT;

/* Fixes the tracks; a WebM muxer writes its header now, a fragmented MP4 muxer with its first
 * sample. 2 when already begun. */
TAVRINEL_API int32_t tavrinel_muxer_begin(TavrinelMuxer* muxer) TAVRINEL_NOEXCEPT;

/* Writes one packet (its data is copied). 1: NULL argument or NULL data with a length; 2: before
 * begin; fragmented MP4: 4 for a packet of no registered track or one the writer cannot take;
 * WebM: 10 for a stream never registered, 5 for a pts before 0 (times are written in
 * milliseconds, converted from the track's time base). */
TAVRINEL_API int32_t tavrinel_muxer_push_packet(TavrinelMuxer* muxer,
                                                const TavrinelPacket* packet) TAVRINEL_NOEXCEPT;

/* Hands out the bytes produced since the last poll, each byte once and in order, owned by the
 * caller until tavrinel_buffer_free(*out_data, *out_len); NULL and 0 when none are pending.
 * 2 before begin. */
TAVRINEL_API int32_t tavrinel_muxer_poll_bytes(TavrinelMuxer* muxer, uint8_t** out_data,
                                               size_t* out_len) TAVRINEL_NOEXCEPT;

/* Hands out the placements recorded since the last poll, in writing order, owned by the caller
 * until tavrinel_placements_free(*out, *out_count); NULL and 0 when none (always so for a muxer
 * made without placements). The outputs are set to NULL and 0 right after the NULL checks.
 * 2 before begin and on a WebM muxer. */
TAVRINEL_API int32_t tavrinel_muxer_poll_placements(TavrinelMuxer* muxer, TavrinelPlacement** out,
                                                    size_t* out_count) TAVRINEL_NOEXCEPT;

/* Closes every open fragment (MP4) or the open Cluster (WebM) so that their bytes can be
 * polled; the muxer stays begun and takes later packets. 2 before begin. */
TAVRINEL_API int32_t tavrinel_muxer_flush(TavrinelMuxer* muxer) TAVRINEL_NOEXCEPT;

/* Releases the muxer and everything it holds, unpolled output included. NULL does nothing. */
TAVRINEL_API void tavrinel_muxer_close(TavrinelMuxer* muxer) TAVRINEL_NOEXCEPT;

/* Releases an array of count placements handed out by tavrinel_muxer_poll_placements. NULL or a
 * count of 0 does nothing. */
TAVRINEL_API void tavrinel_placements_free(TavrinelPlacement* placements,
                                           size_t count) TAVRINEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
