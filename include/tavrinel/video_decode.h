/* tavrinel: video decode sessions of the pipeline family. H.264, HEVC, AV1 and VP9 packets go in
 * as TavrinelPacket records and come out as NV12 pictures in memory, decoded by the platform's
 * media framework on the caller's thread. Statuses are TavrinelPipelineStatus codes; what every
 * call answers for a NULL argument, a poisoned handle and a caught fault (1, 2, 12) is stated in
 * common.h. */
#ifndef TAVRINEL_VIDEO_DECODE_H
#define TAVRINEL_VIDEO_DECODE_H

#include "tavrinel/pipeline.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A video decode session: open, push packets and poll frames in any alternation, flush at the
 * end, close. Released with tavrinel_decode_session_close. */
typedef struct TavrinelDecodeSession TavrinelDecodeSession;

/* What tavrinel_decode_session_open reads (56 bytes). codec: TAVRINEL_CODEC_H264, _HEVC, _AV1 or
 * _VP9 (only the low byte is read). width and height: the coded size, 0 when unknown. flags: its
 * low byte must be 0. codec_config: the avcC or hvcC record (packets of the stream may then be
 * length-prefixed), an av1C record, or NULL with length 0; H.264 and HEVC packets of a stream
 * without a record must be in Annex B form. The bytes are copied by the open. */
typedef struct TavrinelVideoDecodeConfig {
    uint32_t codec;
    uint32_t width;
    uint32_t height;
    TavrinelTimeBase time_base;
    uint32_t flags;
    const uint8_t* codec_config;
    size_t codec_config_len;
} TavrinelVideoDecodeConfig;

/* Fills a configuration with flags 0; the configuration pointer is stored, not copied, and
 * nothing is checked. Never fails. */
TAVRINEL_API TavrinelVideoDecodeConfig tavrinel_auto_video_decode_config_new(
    uint32_t codec, uint32_t width, uint32_t height, TavrinelTimeBase time_base,
    const uint8_t* codec_config, size_t codec_config_len) TAVRINEL_NOEXCEPT;

/* Opens a session. *out_session is set to NULL first (also when config is NULL) and to the new
 * session on success (status 0). 4: codec outside 0-3 or flags set; 5: time base den 0; 3 or 13:
 * no decoder or the platform failed. */
TAVRINEL_API int32_t tavrinel_decode_session_open(const TavrinelVideoDecodeConfig* config,
                                                  TavrinelDecodeSession** out_session) TAVRINEL_NOEXCEPT;

/* Decodes one packet; the payload is copied. A packet with discard set answers 0 and does nothing;
 * an empty payload answers 5; after a flush 14; 4 or 13 as tavrinel_decode_session_poll_frame.
 * Frames ready afterwards wait for the polls. */
TAVRINEL_API int32_t tavrinel_decode_session_push_packet(TavrinelDecodeSession* session,
                                                         const TavrinelPacket* packet) TAVRINEL_NOEXCEPT;

/* The oldest decoded picture: *has_frame 1 with the record filled (its data owned by the caller
 * until tavrinel_decoded_video_frame_free; NULL with len 0 for an empty picture), or *has_frame 0
 * with the record untouched when none is ready. width and height are the shown size (a 1080p
 * stream gives 1920 x 1080, not the decoder's frame of whole macroblocks, 1920 x 1088). The NV12
 * bytes are tightly packed: width x height of luma, then ceil(height / 2) rows of
 * 2 x ceil(width / 2) bytes of interleaved chroma. 4 when the decoder changes its output to a
 * format without NV12; 13 when the platform's decoder fails. On a failure the record and
 * *has_frame are left as they were. */
TAVRINEL_API int32_t tavrinel_decode_session_poll_frame(TavrinelDecodeSession* session,
                                                        TavrinelDecodedVideoFrame* out_frame,
                                                        uint8_t* has_frame) TAVRINEL_NOEXCEPT;

/* Ends the input: the decoder's remaining pictures become pollable, later pushes answer 14. A
 * second flush answers 0 and does nothing. 4 or 13 as tavrinel_decode_session_poll_frame. */
TAVRINEL_API int32_t tavrinel_decode_session_flush(TavrinelDecodeSession* session) TAVRINEL_NOEXCEPT;

/* Releases the session, poisoned or not, with every picture not yet polled. NULL does nothing. */
TAVRINEL_API void tavrinel_decode_session_close(TavrinelDecodeSession* session) TAVRINEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
