/* tavrinel: MPEG transport stream writer and reader (container family).
 *
 * The writer works on transport packets directly: the host chooses the PIDs, asks for the tables
 * (PAT and PMT) when it wants them, and gets each written access unit back at once as whole
 * 188-byte packets. It writes no PCR. The reader is fed bytes and polled for the access units of
 * the first program of the stream (H.264, HEVC, AAC in ADTS, MPEG audio); it reports no malformed
 * input through a status, passing over what it cannot read. Times are in 90 kHz units.
 * Statuses are TavrinelContainerStatus codes; what every call answers for a NULL argument, a
 * poisoned handle and a caught fault (1, 8, 7) is stated in common.h. */
#ifndef TAVRINEL_MPEGTS_H
#define TAVRINEL_MPEGTS_H

#include "tavrinel/container.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A transport stream writer, made by tavrinel_ts_muxer_create, released by tavrinel_ts_muxer_close. */
typedef struct TavrinelTsMuxer TavrinelTsMuxer;

/* A transport stream reader, made by tavrinel_ts_demuxer_create, released by
 * tavrinel_ts_demuxer_close. */
typedef struct TavrinelTsDemuxer TavrinelTsDemuxer;

/* One elementary stream of the writer (8 bytes). codec is TAVRINEL_CODEC_H264, _HEVC, _AAC (ADTS
 * frames) or _MP3. */
typedef struct TavrinelTsStream {
    uint16_t pid;
    uint32_t codec;
} TavrinelTsStream;

/* Makes a writer for one program with the given streams (copied); NULL streams with count 0 is an
 * empty list. Returns the writer, released by tavrinel_ts_muxer_close, or NULL when the input is
 * refused (the reason is not reported): NULL streams with a non-zero count, a codec other than
 * H.264, HEVC, AAC and MP3, a PMT or stream PID outside 2 to 0x1FFF, more than 201 streams (the
 * most one PMT section holds), or a PID given twice (to two streams, or to a stream and the PMT). */
TAVRINEL_API TavrinelTsMuxer* tavrinel_ts_muxer_create(uint16_t program_number, uint16_t pmt_pid,
                                                       const TavrinelTsStream* streams,
                                                       size_t count) TAVRINEL_NOEXCEPT;

/* Releases the writer. NULL does nothing. */
TAVRINEL_API void tavrinel_ts_muxer_close(TavrinelTsMuxer* muxer) TAVRINEL_NOEXCEPT;

/* Writes the PAT and the PMT. *out_data is a fresh allocation of exactly *out_len bytes, released
 * with tavrinel_buffer_free. 1 for a NULL argument, 8 when poisoned, 7 for a caught fault. */
TAVRINEL_API int32_t tavrinel_ts_muxer_write_pat_pmt(TavrinelTsMuxer* muxer, uint8_t** out_data,
                                                     size_t* out_len) TAVRINEL_NOEXCEPT;

/* Writes one access unit of the stream on pid as one PES packet. data is written unchanged (NULL
 * with len 0 is an empty access unit). pts and dts are in 90 kHz units, of which the low 33 bits
 * are written; dts only when has_dts is non-zero. A non-zero keyframe sets the
 * random_access_indicator. *out_data is a fresh allocation of exactly *out_len bytes, released
 * with tavrinel_buffer_free. 1 for a NULL muxer or out pointer, or NULL data with a non-zero len;
 * 8 when poisoned; 10 for a pid not given at creation (nothing is written); 7 for a caught fault. */
TAVRINEL_API int32_t tavrinel_ts_muxer_write_access_unit(TavrinelTsMuxer* muxer, uint16_t pid,
                                                         const uint8_t* data, size_t len,
                                                         int64_t pts, uint8_t has_dts, int64_t dts,
                                                         uint8_t keyframe, uint8_t** out_data,
                                                         size_t* out_len) TAVRINEL_NOEXCEPT;

/* Makes an empty reader, released by tavrinel_ts_demuxer_close; NULL only when it could not be
 * made. */
TAVRINEL_API TavrinelTsDemuxer* tavrinel_ts_demuxer_create(void) TAVRINEL_NOEXCEPT;

/* Releases the reader with its input and the packets it was gathering. NULL does nothing. */
TAVRINEL_API void tavrinel_ts_demuxer_close(TavrinelTsDemuxer* demuxer) TAVRINEL_NOEXCEPT;

/* Appends bytes (copied) to the reader's input; NULL with len 0 is an empty push. Nothing is
 * parsed here. 1 for a NULL demuxer, or NULL data with a non-zero len; 8 when poisoned; 5 when
 * the reader would hold more than 64 MiB of unread input (poll before pushing more; nothing is
 * appended); 7 for a caught fault. */
TAVRINEL_API int32_t tavrinel_ts_demuxer_push_bytes(TavrinelTsDemuxer* demuxer, const uint8_t* data,
                                                    size_t len) TAVRINEL_NOEXCEPT;

/* Polls the next access unit: 0 with *has_item 1 and *out filled (stream id = PID; dts = pts
 * when the PES header has no DTS; pts 0 when it has none; duration 0; keyframe = the
 * random_access_indicator; data released with tavrinel_packet_free, NULL for an empty payload),
 * or 0 with *has_item 0 when more input is needed. 1 for a NULL argument, 8 when poisoned (both
 * leave *out and *has_item as they were), 7 for a caught fault. */
TAVRINEL_API int32_t tavrinel_ts_demuxer_poll_packet(TavrinelTsDemuxer* demuxer, TavrinelPacket* out,
                                                     uint8_t* has_item) TAVRINEL_NOEXCEPT;

/* The number of streams of the program's last PMT read by a poll; 0 for a NULL or poisoned
 * demuxer. */
TAVRINEL_API size_t tavrinel_ts_demuxer_stream_count(TavrinelTsDemuxer* demuxer) TAVRINEL_NOEXCEPT;

/* Fills *out with the stream at index, in PMT order: stream id = PID, time base 1/90000, no size,
 * rate or channels, and no codec configuration (NULL and 0). 1 for a NULL argument or an index at
 * or beyond the count, 8 when poisoned, 7 for a caught fault. */
TAVRINEL_API int32_t tavrinel_ts_demuxer_stream_at(TavrinelTsDemuxer* demuxer, size_t index,
                                                   TavrinelStreamInfo* out) TAVRINEL_NOEXCEPT;

/* Hands out the access units still being gathered at the end of the input, in ascending PID order,
 * as one array of *out_count packets (filled as by tavrinel_ts_demuxer_poll_packet), released
 * with tavrinel_ts_demuxer_finish_free; NULL and 0 when there are none. Whole transport packets
 * not yet polled stay in the input, so poll until *has_item is 0 first. The reader stays usable.
 * 1 for a NULL argument, 8 when poisoned, 7 for a caught fault. */
TAVRINEL_API int32_t tavrinel_ts_demuxer_finish(TavrinelTsDemuxer* demuxer, TavrinelPacket** out_packets,
                                                size_t* out_count) TAVRINEL_NOEXCEPT;

/* Releases the packets handed out by tavrinel_ts_demuxer_finish: each packet's data, then the
 * array itself. Do not free the packets one by one as well. NULL or a count of 0 does nothing. */
TAVRINEL_API void tavrinel_ts_demuxer_finish_free(TavrinelPacket* packets, size_t count) TAVRINEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
