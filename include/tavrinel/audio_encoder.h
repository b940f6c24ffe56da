/* tavrinel: audio encoders (pipeline family): AAC through the platform's encoder, Opus through
 * libopus. An encoder handle is used by one thread at a time and works on the caller's thread.
 * Statuses are TavrinelPipelineStatus codes, under the rule common.h states, except that an
 * encoder handle has no poisoned flag: no call on it answers 2, and after a caught fault (12) the
 * next call runs as usual. */
#ifndef TAVRINEL_AUDIO_ENCODER_H
#define TAVRINEL_AUDIO_ENCODER_H

#include "tavrinel/device.h"
#include "tavrinel/pipeline.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What tavrinel_audio_encoder_open opens (40 bytes). codec: 4 AAC, 5 Opus. sample_format: must
 * be 2 (32-bit float). timebase: for AAC the unit of the timestamps; for Opus the duration of one
 * Opus frame (1/50 for 20 ms). bitrate: bits per second, 0 for the encoder's default. */
typedef struct TavrinelAudioEncodeConfig {
    uint32_t codec;
    uint32_t sample_rate;
    uint16_t channels;
    uint32_t sample_format;
    TavrinelTimeBase timebase;
    uint32_t bitrate;
} TavrinelAudioEncodeConfig;

/* An open audio encoder, released by tavrinel_audio_encode_session_close. */
typedef struct TavrinelAudioEncoder TavrinelAudioEncoder;

/* AAC at the sample rate, 2 channels, float samples, bitrate 0. Never fails. */
TAVRINEL_API TavrinelAudioEncodeConfig tavrinel_audio_encode_config_aac(uint32_t sample_rate,
                                                                      TavrinelTimeBase timebase) TAVRINEL_NOEXCEPT;
/* Opus at the sample rate and channels, float samples, bitrate 0. Never fails. */
TAVRINEL_API TavrinelAudioEncodeConfig tavrinel_audio_encode_config_opus(uint32_t sample_rate, uint16_t channels,
                                                                       TavrinelTimeBase timebase) TAVRINEL_NOEXCEPT;

/* Opens the encoder. *out is set to NULL first and receives a handle owned by the caller until
 * tavrinel_audio_encode_session_close. 0 ok; 1 config or out NULL; 4 a codec other than 4 or 5,
 * or a sample format other than 2; 5 a zero rate, channel count or time-base denominator, or
 * (Opus) a time base that is no whole number of samples at the rate or is longer than 120 ms;
 * 3 (AAC) no Media Foundation on the machine; 6 the platform's encoder or libopus failed;
 * 12 fault caught. */
TAVRINEL_API int32_t tavrinel_audio_encoder_open(const TavrinelAudioEncodeConfig* config,
                                                 TavrinelAudioEncoder** out) TAVRINEL_NOEXCEPT;

/* Encodes one block of interleaved float PCM (sample_format 2); the block is copied before the
 * call returns. Opus takes exactly one frame a block. 0 ok; 1 a NULL argument, or NULL data with a
 * non-zero length; 4 another sample format; 5 another rate or channel count, or a length that is
 * not whole sample frames (Opus: not one frame); 6 the encoder failed; 7 after flush; 12 fault
 * caught. A failed push leaves the encoder usable. */
TAVRINEL_API int32_t tavrinel_audio_encode_session_push_pcm(TavrinelAudioEncoder* encoder,
                                                            const TavrinelAudioFrame* frame) TAVRINEL_NOEXCEPT;

/* The oldest packet. *out is zeroed and *has_packet set to 0 first; with a packet *has_packet is
 * 1 and out->data a fresh allocation of out->len bytes (NULL when empty) owned by the caller until
 * tavrinel_pipeline_ffi_packet_free. 0 ok; 1 a NULL argument; 12 fault caught. */
TAVRINEL_API int32_t tavrinel_audio_encode_session_poll_packet(TavrinelAudioEncoder* encoder,
                                                               TavrinelPipelinePacket* out,
                                                               uint8_t* has_packet) TAVRINEL_NOEXCEPT;

/* The encoder's stream description; codec_config is a fresh allocation owned by the caller until
 * tavrinel_pipeline_ffi_stream_info_free (NULL when the configuration is not known yet). 0 ok;
 * 1 a NULL argument; 11 not an audio description; 12 fault caught. */
TAVRINEL_API int32_t tavrinel_audio_encode_session_stream_info(TavrinelAudioEncoder* encoder,
                                                               TavrinelPipelineStreamInfo* out) TAVRINEL_NOEXCEPT;

/* Ends the input: what the encoder holds is encoded and queued for polling; later pushes answer
 * 7. A second flush answers 0. 0 ok; 1 NULL; 6 the encoder failed; 12 fault caught. */
TAVRINEL_API int32_t tavrinel_audio_encode_session_flush(TavrinelAudioEncoder* encoder) TAVRINEL_NOEXCEPT;

/* Releases the encoder and the handle; packets not polled are lost. NULL does nothing. */
TAVRINEL_API void tavrinel_audio_encode_session_close(TavrinelAudioEncoder* encoder) TAVRINEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
