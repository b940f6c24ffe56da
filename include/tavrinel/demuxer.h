/* tavrinel: the generic demuxer of the container family: MP4 (plain or fragmented, with Common
 * Encryption 'cenc') or WebM, read as a push/poll object over bytes in memory.
 *
 * The format is fixed when the demuxer is made; the input is never sniffed. Push the file's bytes
 * in pieces of any size, read the stream descriptions as they become known, and poll packets
 * until none is ready. There is no end-of-input call: packets the reader can only complete with
 * more input stay inside until it arrives. Input the reader cannot use is not reported: pushes
 * answer 0 and the affected streams or packets simply do not appear. Statuses are
 * TavrinelContainerStatus codes; what every call answers for a NULL argument, a poisoned handle
 * and a caught fault (1, 8, 7) is stated in common.h. */
#ifndef TAVRINEL_DEMUXER_H
#define TAVRINEL_DEMUXER_H

#include "tavrinel/container.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A generic demuxer, made by tavrinel_demuxer_create or tavrinel_demuxer_create_for_format and
 * released by tavrinel_demuxer_close. */
typedef struct TavrinelDemuxer TavrinelDemuxer;

/* The format numbers of tavrinel_demuxer_create_for_format (only the lowest bit is read). */
enum {
    TAVRINEL_DEMUXER_FORMAT_MP4 = 0,
    TAVRINEL_DEMUXER_FORMAT_WEBM = 1
};

/* Makes an MP4 demuxer with no key, released by tavrinel_demuxer_close. NULL only when it could
 * not be made (memory exhausted). */
TAVRINEL_API TavrinelDemuxer* tavrinel_demuxer_create(void) TAVRINEL_NOEXCEPT;

/* Makes a demuxer for the format given by the lowest bit of format: even values MP4, odd values
 * WebM. Released by tavrinel_demuxer_close; NULL only when it could not be made. */
TAVRINEL_API TavrinelDemuxer* tavrinel_demuxer_create_for_format(uint32_t format) TAVRINEL_NOEXCEPT;

/* Hands the next bytes of the file to the reader (copied; NULL with len 0 is an empty push) and
 * updates the stream descriptions. 0 for any input, malformed or not; 5, with nothing appended,
 * when the unread input would pass the reader's bound (MP4: 1 GiB while packets still wait for
 * it; WebM: 256 MiB); 1 for a NULL demuxer or NULL data with a non-zero len. */
TAVRINEL_API int32_t tavrinel_demuxer_push_bytes(TavrinelDemuxer* demuxer, const uint8_t* data,
                                                 size_t len) TAVRINEL_NOEXCEPT;

/* Polls the oldest ready packet: 0 with *has_item 1 and *out filled, its data a copy released
 * with tavrinel_packet_free (NULL and 0 for an empty payload); or 0 with *has_item 0 when none is
 * ready. Times are in the stream's time base. MP4: discard is 1 for a sample outside the edit
 * list or one that stays encrypted (no key, or decryption failed; its bytes are as stored).
 * WebM: pts equals dts, duration is the BlockDuration or 0, discard is 0, and frames of a track
 * without a description are dropped. On a status other than 0, *out and *has_item are left as
 * they were. */
TAVRINEL_API int32_t tavrinel_demuxer_poll_packet(TavrinelDemuxer* demuxer, TavrinelPacket* out,
                                                  uint8_t* has_item) TAVRINEL_NOEXCEPT;

/* The number of stream descriptions known so far; 0 for a NULL or poisoned demuxer and on a
 * caught fault. */
TAVRINEL_API size_t tavrinel_demuxer_stream_count(TavrinelDemuxer* demuxer) TAVRINEL_NOEXCEPT;

/* Fills *out with the description at index, in the file's track order; its codec_config is a
 * copy released with tavrinel_stream_info_free (NULL and 0 when the stream has none).
 * MP4: stream id = track_ID - 1, time base 1 / the track's timescale, and for audio sample rate
 * and channels 0 (the configuration carries them). WebM: stream id = TrackNumber (4294967295
 * when larger), time base TimecodeScale/1000000000 (1000000/1000000000 until the file's Info
 * gives one), the CodecPrivate as configuration. Only tracks whose CodecID is V_VP8, V_VP9,
 * V_AV1, A_OPUS or A_VORBIS, or begins with A_AAC, have a description; any other track (H.264's
 * V_MPEG4/ISO/AVC and HEVC's included) has none, and its blocks are passed over. 1 for a NULL
 * argument or an index at or beyond the count (*out is left untouched). */
TAVRINEL_API int32_t tavrinel_demuxer_stream_at(TavrinelDemuxer* demuxer, size_t index,
                                                TavrinelStreamInfo* out) TAVRINEL_NOEXCEPT;

/* MP4: sets the 16-byte content key (copied) for every protected track, replacing any earlier
 * key; it serves samples read by later pushes (packets already ready keep their bytes). A key
 * replaced, cleared or released with the demuxer is wiped from memory. 1 for a NULL demuxer, a
 * NULL key or a len other than 16 (on a WebM demuxer too); 2 on a WebM demuxer, which has no
 * key. */
TAVRINEL_API int32_t tavrinel_demuxer_set_decryption_key(TavrinelDemuxer* demuxer,
                                                         const uint8_t* key,
                                                         size_t len) TAVRINEL_NOEXCEPT;

/* MP4: removes the key (0 also when none was set); protected samples then come out as stored,
 * with discard 1. 1 for a NULL demuxer; 2 on a WebM demuxer. */
TAVRINEL_API int32_t tavrinel_demuxer_clear_decryption_key(TavrinelDemuxer* demuxer)
    TAVRINEL_NOEXCEPT;

/* Releases the demuxer with its input, its key and every packet not yet polled. NULL does
 * nothing. */
TAVRINEL_API void tavrinel_demuxer_close(TavrinelDemuxer* demuxer) TAVRINEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
