/* tavrinel: FLV, ADTS, MPEG audio Layer III, Ogg and WAV readers and writers (container family).
 *
 * Readers are fed bytes in pieces of any size and polled for packets; they report no malformed
 * input through a status: input they cannot read stops their packet flow (polls then answer 0
 * with *has_item 0). Writers turn packets or frames into bytes: the FLV and MP3 writers hand out
 * the bytes of each call at once, the ADTS and Ogg writers gather theirs until polled, and the WAV
 * writer hands out its whole file at finish.
 *
 * Common to every function below unless its comment says otherwise:
 * - statuses are TavrinelContainerStatus codes; what every call answers for a NULL argument or
 *   NULL data with a non-zero length (1), a poisoned handle (8) and a caught fault (7) is stated
 *   in common.h;
 * - a byte output (*out_data, *out_len) is a fresh allocation of exactly *out_len bytes, released
 *   with tavrinel_buffer_free; NULL and 0 when there are no bytes. On a failing status the out
 *   pointers are not written;
 * - a polled packet owns its data (NULL for an empty payload) until tavrinel_packet_free; a
 *   stream description owns its codec configuration until tavrinel_stream_info_free;
 * - a reader's push appends a copy of the bytes and answers 0; 5 when the reader would hold more
 *   than 64 MiB of unread input (poll before pushing more; nothing is appended);
 * - a reader's poll answers 0 with *has_item 1 and *out filled, or 0 with *has_item 0 when more
 *   input is needed or the flow has stopped; a failing status leaves *out and *has_item as they
 *   were;
 * - a packet pushed to a writer is read, never kept: its payload is copied. */
#ifndef TAVRINEL_ELEMENTARY_H
#define TAVRINEL_ELEMENTARY_H

#include "tavrinel/container.h"
#include "tavrinel/muxer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Readers and writers; each is made by its _create function and released by its _close
 * function, which accepts NULL. */
typedef struct TavrinelFlvDemuxer TavrinelFlvDemuxer;
typedef struct TavrinelFlvMuxer TavrinelFlvMuxer;
typedef struct TavrinelAdtsDemuxer TavrinelAdtsDemuxer;
typedef struct TavrinelAdtsMuxer TavrinelAdtsMuxer;
typedef struct TavrinelMp3Demuxer TavrinelMp3Demuxer;
typedef struct TavrinelMp3Muxer TavrinelMp3Muxer;
typedef struct TavrinelOggDemuxer TavrinelOggDemuxer;
typedef struct TavrinelOggMuxer TavrinelOggMuxer;
typedef struct TavrinelWavMuxer TavrinelWavMuxer;

/* The frame format of an MP3 writer (16 bytes). version: 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5;
 * bitrate_kbps: one of that version's Layer III bitrates in kbit/s; sample_rate: one of that
 * version's three sampling rates; channel_mode: 0 stereo, 1 joint stereo, 2 dual channel,
 * 3 mono. */
typedef struct TavrinelMp3Format {
    uint32_t version;
    uint16_t bitrate_kbps;
    uint32_t sample_rate;
    uint32_t channel_mode;
} TavrinelMp3Format;

/* The sample format of a WAV writer (16 bytes). format: 0 integer PCM (format tag 1), 1 IEEE
 * float (format tag 3). */
typedef struct TavrinelWavFormat {
    uint32_t format;
    uint16_t channels;
    uint32_t sample_rate;
    uint16_t bits_per_sample;
} TavrinelWavFormat;

/* ---- FLV: H.264 video is stream 0, AAC or MP3 audio stream 1; times in milliseconds. ---- */

/* Makes an empty FLV reader; NULL only when a fault was caught. */
TAVRINEL_API TavrinelFlvDemuxer* tavrinel_flv_demuxer_create(void) TAVRINEL_NOEXCEPT;

/* Appends bytes to the reader's input (common rules). */
TAVRINEL_API int32_t tavrinel_flv_demuxer_push_bytes(TavrinelFlvDemuxer* demuxer,
                                                     const uint8_t* data,
                                                     size_t len) TAVRINEL_NOEXCEPT;

/* Polls the next packet (common rules): stream id 0 video, 1 audio; pts and dts in milliseconds;
 * duration 0. */
TAVRINEL_API int32_t tavrinel_flv_demuxer_poll_packet(TavrinelFlvDemuxer* demuxer,
                                                      TavrinelPacket* out,
                                                      uint8_t* has_item) TAVRINEL_NOEXCEPT;

/* The number of streams found so far; 0 for a NULL or poisoned demuxer. */
TAVRINEL_API size_t tavrinel_flv_demuxer_stream_count(TavrinelFlvDemuxer* demuxer)
    TAVRINEL_NOEXCEPT;

/* Fills *out with the stream at index, in order of discovery (time base 1/1000; no sample rate,
 * channels or picture size; codec configuration released with tavrinel_stream_info_free). 1 also
 * for an index at or beyond the count. */
TAVRINEL_API int32_t tavrinel_flv_demuxer_stream_at(TavrinelFlvDemuxer* demuxer, size_t index,
                                                    TavrinelStreamInfo* out) TAVRINEL_NOEXCEPT;

/* Releases the reader and its input. NULL does nothing. */
TAVRINEL_API void tavrinel_flv_demuxer_close(TavrinelFlvDemuxer* demuxer) TAVRINEL_NOEXCEPT;

/* Makes an FLV writer without tracks; NULL only when a fault was caught. */
TAVRINEL_API TavrinelFlvMuxer* tavrinel_flv_muxer_create(void) TAVRINEL_NOEXCEPT;

/* Registers the audio (AAC or MP3) or video (H.264) track from the record's codec and codec
 * configuration (copied; the AudioSpecificConfig or the avcC record); the other fields are not
 * used. Registering a track again replaces it, and its sequence header is sent again. 1 also for
 * a codec value outside the TavrinelCodec values; 9 for a codec FLV has no tag encoding for. */
TAVRINEL_API int32_t tavrinel_flv_muxer_add_audio_track(
    TavrinelFlvMuxer* muxer, const TavrinelAudioTrackConfig* config) TAVRINEL_NOEXCEPT;
TAVRINEL_API int32_t tavrinel_flv_muxer_add_video_track(
    TavrinelFlvMuxer* muxer, const TavrinelVideoTrackConfig* config) TAVRINEL_NOEXCEPT;

/* Hands out the 13 bytes of the file header (with PreviousTagSize0); a non-zero has_audio or
 * has_video sets that presence flag. Each call writes a header. */
TAVRINEL_API int32_t tavrinel_flv_muxer_write_header(TavrinelFlvMuxer* muxer, uint8_t has_audio,
                                                     uint8_t has_video, uint8_t** out_data,
                                                     size_t* out_len) TAVRINEL_NOEXCEPT;

/* Writes one packet (stream id 0 video, 1 audio; dts in milliseconds is the tag timestamp, 0 when
 * outside 0 to 2^32 - 1; pts - dts the composition time; keyframe; payload) and hands out its tags,
 * a track's sequence header first when it has not been sent yet. 5 before the header was written
 * or for a payload too large for a tag; 10 for a stream id other than 0 and 1 or a track not
 * registered. A failed push hands out nothing. */
TAVRINEL_API int32_t tavrinel_flv_muxer_push_packet(TavrinelFlvMuxer* muxer,
                                                    const TavrinelPacket* packet,
                                                    uint8_t** out_data,
                                                    size_t* out_len) TAVRINEL_NOEXCEPT;

/* Releases the writer. NULL does nothing. */
TAVRINEL_API void tavrinel_flv_muxer_close(TavrinelFlvMuxer* muxer) TAVRINEL_NOEXCEPT;

/* ---- ADTS and MPEG audio Layer III: one stream (id 0) of frames, timed by counting samples in
 * the time base 1/sample rate. A frame must start at the first unread byte. ---- */

/* Makes an empty reader; NULL only when a fault was caught. */
TAVRINEL_API TavrinelAdtsDemuxer* tavrinel_adts_demuxer_create(void) TAVRINEL_NOEXCEPT;
TAVRINEL_API TavrinelMp3Demuxer* tavrinel_mp3_demuxer_create(void) TAVRINEL_NOEXCEPT;

/* Appends bytes to the reader's input (common rules). */
TAVRINEL_API int32_t tavrinel_adts_demuxer_push_bytes(TavrinelAdtsDemuxer* demuxer,
                                                      const uint8_t* data,
                                                      size_t len) TAVRINEL_NOEXCEPT;
TAVRINEL_API int32_t tavrinel_mp3_demuxer_push_bytes(TavrinelMp3Demuxer* demuxer,
                                                     const uint8_t* data,
                                                     size_t len) TAVRINEL_NOEXCEPT;

/* Polls the next frame (common rules): stream id 0; for ADTS the frame without its header and CRC
 * (raw AAC), for MP3 the whole frame, header and CRC included; pts = dts = the samples before it;
 * duration the samples of one frame; keyframe set. The MP3 reader skips ID3v2 tags ahead of the
 * first frame, and passes over the first frame when it holds the encoder's Xing, Info or VBRI tag
 * instead of audio: the first packet is then the first audio frame, at 0. */
TAVRINEL_API int32_t tavrinel_adts_demuxer_poll_packet(TavrinelAdtsDemuxer* demuxer,
                                                       TavrinelPacket* out,
                                                       uint8_t* has_item) TAVRINEL_NOEXCEPT;
TAVRINEL_API int32_t tavrinel_mp3_demuxer_poll_packet(TavrinelMp3Demuxer* demuxer,
                                                      TavrinelPacket* out,
                                                      uint8_t* has_item) TAVRINEL_NOEXCEPT;

/* 1 once the first frame was polled, else 0; 0 for a NULL or poisoned demuxer. */
TAVRINEL_API size_t tavrinel_adts_demuxer_stream_count(TavrinelAdtsDemuxer* demuxer)
    TAVRINEL_NOEXCEPT;
TAVRINEL_API size_t tavrinel_mp3_demuxer_stream_count(TavrinelMp3Demuxer* demuxer)
    TAVRINEL_NOEXCEPT;

/* Fills *out with the one stream (the first frame's sample rate and channels, time base
 * 1/sample rate; for ADTS the AudioSpecificConfig of the first frame's profile, sampling frequency
 * and channel configuration as codec configuration, for MP3 none). 1 also for an index at or
 * beyond the count. */
TAVRINEL_API int32_t tavrinel_adts_demuxer_stream_at(TavrinelAdtsDemuxer* demuxer, size_t index,
                                                     TavrinelStreamInfo* out) TAVRINEL_NOEXCEPT;
TAVRINEL_API int32_t tavrinel_mp3_demuxer_stream_at(TavrinelMp3Demuxer* demuxer, size_t index,
                                                    TavrinelStreamInfo* out) TAVRINEL_NOEXCEPT;

/* Releases the reader and its input. NULL does nothing. */
TAVRINEL_API void tavrinel_adts_demuxer_close(TavrinelAdtsDemuxer* demuxer) TAVRINEL_NOEXCEPT;
TAVRINEL_API void tavrinel_mp3_demuxer_close(TavrinelMp3Demuxer* demuxer) TAVRINEL_NOEXCEPT;

/* Makes an ADTS writer for AAC LC frames (7-byte headers without CRC). NULL when the sample rate
 * has no ADTS sampling frequency index or channels is above 7 (the header has 3 bits for it), or
 * when a fault was caught. */
TAVRINEL_API TavrinelAdtsMuxer* tavrinel_adts_muxer_create(uint32_t sample_rate,
                                                           uint8_t channels) TAVRINEL_NOEXCEPT;

/* Writes one raw AAC frame (only the payload is used) into the writer's output, which gathers
 * until polled. 4 for a frame too large for the header's 13-bit length (nothing is written). */
TAVRINEL_API int32_t tavrinel_adts_muxer_push_packet(
    TavrinelAdtsMuxer* muxer, const TavrinelPacket* packet) TAVRINEL_NOEXCEPT;

/* Hands out every byte written since the last poll and empties the output; NULL and 0 when none
 * were. */
TAVRINEL_API int32_t tavrinel_adts_muxer_poll_bytes(TavrinelAdtsMuxer* muxer, uint8_t** out_data,
                                                    size_t* out_len) TAVRINEL_NOEXCEPT;

/* Does no work: every frame is in the output as soon as it is pushed. 1 for NULL, 8 when
 * poisoned, else 0. */
TAVRINEL_API int32_t tavrinel_adts_muxer_flush(TavrinelAdtsMuxer* muxer) TAVRINEL_NOEXCEPT;

/* Releases the writer with its unpolled output. NULL does nothing. */
TAVRINEL_API void tavrinel_adts_muxer_close(TavrinelAdtsMuxer* muxer) TAVRINEL_NOEXCEPT;

/* Makes an MP3 writer whose frames all carry the header *format describes (no CRC). NULL for a
 * NULL format, a version above 2, a channel mode above 3, a bitrate or sample rate not in the
 * version's tables, or when a fault was caught. */
TAVRINEL_API TavrinelMp3Muxer* tavrinel_mp3_muxer_create(const TavrinelMp3Format* format)
    TAVRINEL_NOEXCEPT;

/* Hands out one frame. A whole frame, as the MP3 reader hands them out (bytes that begin with a
 * valid Layer III header whose frame length is len), goes out as it is and padding is not used.
 * Anything else is a body: the 4-byte header (with the padding bit when padding is non-zero) and
 * the body (NULL with len 0 is an empty body); 4 when len is not the body length the header and
 * padding call for. */
TAVRINEL_API int32_t tavrinel_mp3_muxer_write_frame(TavrinelMp3Muxer* muxer, const uint8_t* body,
                                                    size_t len, uint8_t padding,
                                                    uint8_t** out_data,
                                                    size_t* out_len) TAVRINEL_NOEXCEPT;

/* Releases the writer. NULL does nothing. */
TAVRINEL_API void tavrinel_mp3_muxer_close(TavrinelMp3Muxer* muxer) TAVRINEL_NOEXCEPT;

/* ---- Ogg: one Opus or Vorbis logical stream (id 0), timed in 1/sample rate. ---- */

/* Makes an empty Ogg reader; NULL only when a fault was caught. */
TAVRINEL_API TavrinelOggDemuxer* tavrinel_ogg_demuxer_create(void) TAVRINEL_NOEXCEPT;

/* Appends bytes (common rules) and reads pages until the stream is identified; later pages are
 * read as packets are polled, one page at a time. */
TAVRINEL_API int32_t tavrinel_ogg_demuxer_push_bytes(TavrinelOggDemuxer* demuxer,
                                                     const uint8_t* data,
                                                     size_t len) TAVRINEL_NOEXCEPT;

/* Polls the next packet after the identification header, the comment and setup headers included
 * (common rules): stream id 0; times from the page's granule position; keyframe set. */
TAVRINEL_API int32_t tavrinel_ogg_demuxer_poll_packet(TavrinelOggDemuxer* demuxer,
                                                      TavrinelPacket* out,
                                                      uint8_t* has_item) TAVRINEL_NOEXCEPT;

/* 1 once the identification header was read, else 0; 0 for a NULL or poisoned demuxer. */
TAVRINEL_API size_t tavrinel_ogg_demuxer_stream_count(TavrinelOggDemuxer* demuxer)
    TAVRINEL_NOEXCEPT;

/* Fills *out with the stream (Opus or Vorbis; the identification header as codec configuration,
 * released with tavrinel_stream_info_free). 1 also for an index at or beyond the count. */
TAVRINEL_API int32_t tavrinel_ogg_demuxer_stream_at(TavrinelOggDemuxer* demuxer, size_t index,
                                                    TavrinelStreamInfo* out) TAVRINEL_NOEXCEPT;

/* Releases the reader and its input. NULL does nothing. */
TAVRINEL_API void tavrinel_ogg_demuxer_close(TavrinelOggDemuxer* demuxer) TAVRINEL_NOEXCEPT;

/* Makes an Ogg writer for one logical stream with this serial number; NULL only when a fault was
 * caught. */
TAVRINEL_API TavrinelOggMuxer* tavrinel_ogg_muxer_create(uint32_t serial) TAVRINEL_NOEXCEPT;

/* Writes the packet as one page into the writer's output, which gathers until polled. The
 * granule position is pts + duration (a negative duration counts as 0): with duration 0 it is
 * the pts; a non-zero discard marks the end of the stream. The first page marks its beginning.
 * 5 for a payload of more than 65,024 bytes (nothing is written). */
TAVRINEL_API int32_t tavrinel_ogg_muxer_push_packet(TavrinelOggMuxer* muxer,
                                                    const TavrinelPacket* packet) TAVRINEL_NOEXCEPT;

/* Hands out every page written since the last poll and empties the output; NULL and 0 when none
 * were. */
TAVRINEL_API int32_t tavrinel_ogg_muxer_poll_bytes(TavrinelOggMuxer* muxer, uint8_t** out_data,
                                                   size_t* out_len) TAVRINEL_NOEXCEPT;

/* Does no work: every page is in the output as soon as it is written. 1 for NULL, 8 when
 * poisoned, else 0. */
TAVRINEL_API int32_t tavrinel_ogg_muxer_flush(TavrinelOggMuxer* muxer) TAVRINEL_NOEXCEPT;

/* Releases the writer with its unpolled output. NULL does nothing. */
TAVRINEL_API void tavrinel_ogg_muxer_close(TavrinelOggMuxer* muxer) TAVRINEL_NOEXCEPT;

/* ---- WAV ---- */

/* Makes a WAV writer for integer PCM; NULL only when a fault was caught. */
TAVRINEL_API TavrinelWavMuxer* tavrinel_wav_muxer_create(uint32_t sample_rate, uint16_t channels,
                                                         uint16_t bits_per_sample)
    TAVRINEL_NOEXCEPT;

/* Makes a WAV writer for *format. NULL for a NULL format, a format other than 0 and 1, or when a
 * fault was caught. */
TAVRINEL_API TavrinelWavMuxer* tavrinel_wav_muxer_create_with_format(
    const TavrinelWavFormat* format) TAVRINEL_NOEXCEPT;

/* Appends the payload's bytes to the audio data (only the payload is used). 2 after finish;
 * 5 when the data would outgrow the file's 32-bit size fields (nothing is appended). */
TAVRINEL_API int32_t tavrinel_wav_muxer_push_packet(TavrinelWavMuxer* muxer,
                                                    const TavrinelPacket* packet) TAVRINEL_NOEXCEPT;

/* Hands out the complete file (RIFF header, 16-byte fmt chunk, data chunk). The writer is spent
 * afterwards: 2 for a second finish. Closing is still required. */
TAVRINEL_API int32_t tavrinel_wav_muxer_finish(TavrinelWavMuxer* muxer, uint8_t** out_data,
                                               size_t* out_len) TAVRINEL_NOEXCEPT;

/* Releases the writer. NULL does nothing. */
TAVRINEL_API void tavrinel_wav_muxer_close(TavrinelWavMuxer* muxer) TAVRINEL_NOEXCEPT;

/* Reads a whole WAV file (integer PCM or IEEE float) from memory. On success fills *out_stream
 * (audio, stream id 0, TAVRINEL_CODEC_RAW_AUDIO, the sample rate and channels, time base
 * 1/sample rate, no codec configuration; released with tavrinel_stream_info_free) and
 * *out_packet (stream id 0, all the audio data as its payload, pts and dts 0, duration one sample
 * per block, keyframe set; released with tavrinel_packet_free). A fmt chunk whose sample rate,
 * channel count or bits per sample is 0 is read as it stands (0): the description reports the
 * zeros, a rate of 0 gives the time base 1/0, and a block of 0 bytes (channels times whole bytes
 * per sample) counts as 1, so the duration is then the data's length in bytes; nothing in the
 * library divides by these zeros, and a host must check them before it does. 1 for a NULL out
 * record, or NULL data with a non-zero len; 5 for input that is not such a WAV file (NULL with
 * len 0 included); 7 for a caught fault. Only success writes the records. */
TAVRINEL_API int32_t tavrinel_wav_parse(const uint8_t* data, size_t len,
                                        TavrinelStreamInfo* out_stream,
                                        TavrinelPacket* out_packet) TAVRINEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
