/* A host written in C driving the FLV, ADTS, MP3, Ogg and WAV exports through the shared library,
 * as an application would: each writer's output is fed to the matching reader, and everything
 * handed out is given back. Run under LeakSanitizer, a buffer, record or handle left unreleased
 * fails it. Prints "elementary host ok". */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_expect.h"
#include "tavrinel/tavrinel.h"

/* A growing byte store for a writer's output. */
typedef struct Store {
    /* Grown with realloc and released with free by the host, separately from the buffers the
       library allocates. A store starts as {NULL, 0}. */
    uint8_t* data;
    size_t len;
} Store;

/* Appends a buffer the library handed out and frees it. */
static void keep(Store* store, uint8_t* data, size_t len) {
    /* A writer with nothing to give must answer NULL together with length 0; a non-NULL pointer
       with length 0 fails here, as does the reverse. */
    EXPECT((data == NULL) == (len == 0));
    if (len != 0) {
        /* realloc on the initial NULL acts as malloc. The result goes to a local first, so a
           failed growth leaves the old block owned by the store instead of losing it. */
        uint8_t* grown = (uint8_t*)realloc(store->data, store->len + len);
        EXPECT(grown != NULL);
        if (grown != NULL) {
            memcpy(grown + store->len, data, len);
            store->data = grown;
            store->len += len;
        }
    }
    /* Runs for the empty pair and after a failed growth too, so the caller never has to free what
       it passed in. The length must be the one the library reported with the pointer. */
    tavrinel_buffer_free(data, len);
}

/* Builds a packet that only borrows the payload: the pointer is stored, not copied, so the bytes
   must outlive the packet and must not go to tavrinel_packet_free. Decode time equals presentation
   time, and fields not set here, such as discard, stay zero. */
static TavrinelPacket packet_of(uint32_t stream_id, int64_t pts, int64_t duration,
                                uint8_t keyframe, const uint8_t* data, size_t len) {
    TavrinelPacket packet;
    memset(&packet, 0, sizeof packet);
    packet.stream_id = stream_id;
    packet.pts = pts;
    packet.dts = pts;
    packet.duration = duration;
    packet.keyframe = keyframe;
    packet.data = data;
    packet.len = len;
    return packet;
}

/* What a reader handed out: packets polled, payload bytes, and its first stream. */
typedef struct Read {
    size_t packets;
    size_t bytes;
    size_t streams;
    /* Its configuration has already been released when read_all returns, so callers may look only
       at the plain values such as codec, sample_rate or timebase. */
    TavrinelStreamInfo first;
} Read;

/* The calls every reader has, behind one signature each so that one routine drives them all. */
typedef struct ReaderCalls {
    int32_t (*push)(void*, const uint8_t*, size_t);
    /* The status and the item are separate answers: a poll that finds no packet still returns OK
       and reports 0 through the last argument. */
    int32_t (*poll)(void*, TavrinelPacket*, uint8_t*);
    size_t (*count)(void*);
    int32_t (*at)(void*, size_t, TavrinelStreamInfo*);
} ReaderCalls;

/* Pastes the name into the exported function names, so flv reaches
   tavrinel_flv_demuxer_push_bytes, and gathers the wrappers in flv_calls. The wrappers are needed
   because C does not allow calling a function through a pointer of an incompatible type; here only
   the void* argument is cast back. Type must therefore match the handle passed to read_all. */
#define READER_CALLS(name, Type)                                                             \
    static int32_t name##_push(void* r, const uint8_t* data, size_t len) {                   \
        return tavrinel_##name##_demuxer_push_bytes((Type*)r, data, len);                    \
    }                                                                                        \
    static int32_t name##_poll(void* r, TavrinelPacket* out, uint8_t* has_item) {            \
        return tavrinel_##name##_demuxer_poll_packet((Type*)r, out, has_item);               \
    }                                                                                        \
    static size_t name##_count(void* r) {                                                    \
        return tavrinel_##name##_demuxer_stream_count((Type*)r);                             \
    }                                                                                        \
    static int32_t name##_at(void* r, size_t index, TavrinelStreamInfo* out) {               \
        return tavrinel_##name##_demuxer_stream_at((Type*)r, index, out);                    \
    }                                                                                        \
    static const ReaderCalls name##_calls = {name##_push, name##_poll, name##_count, name##_at};

/* The macro body already ends in a semicolon, so these uses carry none. */
READER_CALLS(flv, TavrinelFlvDemuxer)
READER_CALLS(adts, TavrinelAdtsDemuxer)
READER_CALLS(mp3, TavrinelMp3Demuxer)
READER_CALLS(ogg, TavrinelOggDemuxer)

/* Pushes the input in pieces of 7 bytes, polling after each, then frees every packet and keeps a
 * copy of the first stream description (its configuration freed here). */
static Read read_all(void* reader, const ReaderCalls* calls, const Store* input) {
    Read read;
    size_t offset = 0;
    /* Cleared before the reader is checked, so the early return hands back zero counts. */
    memset(&read, 0, sizeof read);
    EXPECT(reader != NULL);
    if (reader == NULL) return read;
    while (offset < input->len) {
        /* The last piece is whatever remains: 13 bytes go in as 7 and then 6. Pieces this small
           cut through headers and payloads, so the reader has to carry partial data from one push
           to the next. */
        const size_t piece = input->len - offset < 7 ? input->len - offset : 7;
        /* Set to 1 so that at least one poll follows every push, even when the piece completed no
           packet. */
        uint8_t has_item = 1;
        EXPECT(calls->push(reader, input->data + offset, piece) == TAVRINEL_CONTAINER_OK);
        offset += piece;
        /* Drains the reader before the next push, since one piece can finish a packet while most
           finish none. The loop ends when a poll reports no item. */
        while (has_item) {
            TavrinelPacket packet;
            memset(&packet, 0, sizeof packet);
            EXPECT(calls->poll(reader, &packet, &has_item) == TAVRINEL_CONTAINER_OK);
            if (has_item) {
                ++read.packets;
                /* Must come before the free, which resets the packet's length to 0. */
                read.bytes += packet.len;
                tavrinel_packet_free(&packet);
            }
        }
    }
    /* Asked only after the whole input is in, because streams are discovered from the data. */
    read.streams = calls->count(reader);
    if (read.streams != 0) {
        EXPECT(calls->at(reader, 0, &read.first) == TAVRINEL_CONTAINER_OK);
        /* Releases the configuration and clears its pointer and length, but the plain values
           survive: the callers check sample_rate, channels and others afterwards. */
        tavrinel_stream_info_free(&read.first);
        EXPECT(read.first.codec_config == NULL && read.first.codec_config_len == 0);
    }
    /* The index equal to the count is one past the end; with no streams it is index 0. The refusal
       must also leave read.first as it was, because the callers still read it. */
    EXPECT(calls->at(reader, read.streams, &read.first) == TAVRINEL_CONTAINER_INVALID_ARGUMENT);
    return read;
}

/* Round trip of one video and one audio track. Each muxer call returns its bytes at once, keep
   collects them, and the reader then sees only the collected copy. */
static void flv(void) {
    static const uint8_t avcc[] = {1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0, 0};
    static const uint8_t asc[] = {0x12, 0x10};
    static const uint8_t nal[] = {0, 0, 0, 2, 0x65, 0x88};
    static const uint8_t aac[] = {0x21, 0x10, 0x04, 0x60};
    TavrinelFlvMuxer* muxer = tavrinel_flv_muxer_create();
    TavrinelFlvDemuxer* demuxer = tavrinel_flv_demuxer_create();
    TavrinelVideoTrackConfig video;
    TavrinelAudioTrackConfig audio;
    Store file = {NULL, 0};
    uint8_t* data = NULL;
    size_t len = 0;
    Read read;
    int i;

    /* Zeroes the fields this test leaves unset, which would otherwise hold stack garbage. */
    memset(&video, 0, sizeof video);
    video.codec = TAVRINEL_CODEC_H264;
    video.codec_config = avcc;
    video.codec_config_len = sizeof avcc;
    memset(&audio, 0, sizeof audio);
    audio.codec = TAVRINEL_CODEC_AAC;
    audio.codec_config = asc;
    audio.codec_config_len = sizeof asc;
    EXPECT(tavrinel_flv_muxer_add_video_track(muxer, &video) == TAVRINEL_CONTAINER_OK);
    EXPECT(tavrinel_flv_muxer_add_audio_track(muxer, &audio) == TAVRINEL_CONTAINER_OK);
    /* Reuses the audio description with a codec this writer has no mapping for. The refusal must
       not disturb the tracks already added: the file written afterwards still reads back as two
       streams. */
    audio.codec = TAVRINEL_CODEC_OPUS;
    EXPECT(tavrinel_flv_muxer_add_audio_track(muxer, &audio) ==
           TAVRINEL_CONTAINER_NO_CODEC_MAPPING);
    EXPECT(tavrinel_flv_muxer_write_header(muxer, 1, 1, &data, &len) == TAVRINEL_CONTAINER_OK);
    /* The 9-byte FLV file header plus the 4-byte previous-tag size that follows it. */
    EXPECT(len == 13);
    keep(&file, data, len);
    for (i = 0; i < 10; ++i) {
        /* Stream ids follow the order in which the tracks were added, video 0 and audio 1. Times
           are in milliseconds, so the pushes run 0, 0, 40, 23, 80, 46: they rise within each
           stream but step back between streams, and the writer must accept that. */
        TavrinelPacket v = packet_of(0, i * 40, 0, (uint8_t)(i == 0), nal, sizeof nal);
        TavrinelPacket a = packet_of(1, i * 23, 0, 1, aac, sizeof aac);
        EXPECT(tavrinel_flv_muxer_push_packet(muxer, &v, &data, &len) == TAVRINEL_CONTAINER_OK);
        keep(&file, data, len);
        EXPECT(tavrinel_flv_muxer_push_packet(muxer, &a, &data, &len) == TAVRINEL_CONTAINER_OK);
        keep(&file, data, len);
    }
    {
        TavrinelPacket stray = packet_of(2, 0, 0, 1, aac, sizeof aac);
        /* The old pointer was already freed by keep. Clearing it lets the check below show that a
           refused packet hands out no buffer. */
        data = NULL;
        EXPECT(tavrinel_flv_muxer_push_packet(muxer, &stray, &data, &len) ==
               TAVRINEL_CONTAINER_UNREGISTERED_STREAM);
        EXPECT(data == NULL);
    }
    tavrinel_flv_muxer_close(muxer);

    read = read_all(demuxer, &flv_calls, &file);
    /* Ten video and ten audio packets. The codec configurations given to the tracks do not come
       back as packets. */
    EXPECT(read.packets == 20);
    /* 10 * (6 + 4) = 100 bytes, so the tag framing is stripped and the payload lengths survive. */
    EXPECT(read.bytes == 10 * (sizeof nal + sizeof aac));
    EXPECT(read.streams == 2);
    /* The video track was added first and is found at index 0; a denominator of 1000 matches the
       millisecond times pushed above. */
    EXPECT(read.first.is_video == 1 && read.first.timebase.den == 1000);
    tavrinel_flv_demuxer_close(demuxer);
    free(file.data);
}

/* Here push returns no bytes: output gathers inside the writer until it is polled, so the test
   mixes pushes with occasional polls. */
static void adts(void) {
    /* The remaining 31 bytes are zero. The contents do not matter because only framing is tested
       and nothing decodes the audio. */
    static const uint8_t frame[32] = {0x21};
    TavrinelAdtsMuxer* muxer = tavrinel_adts_muxer_create(48000, 2);
    TavrinelAdtsDemuxer* demuxer = tavrinel_adts_demuxer_create();
    TavrinelPacket packet = packet_of(0, 0, 0, 1, frame, sizeof frame);
    Store file = {NULL, 0};
    uint8_t* data = NULL;
    size_t len = 0;
    Read read;
    int i;

    /* ADTS stores the sample rate as an index into a fixed table, which has 44100 but not 44000,
       so creation must fail. */
    EXPECT(tavrinel_adts_muxer_create(44000, 2) == NULL);
    EXPECT(muxer != NULL);
    for (i = 0; i < 12; ++i) {
        EXPECT(tavrinel_adts_muxer_push_packet(muxer, &packet) == TAVRINEL_CONTAINER_OK);
        /* Polls after the 5th and 10th packet, so one buffer carries several frames and two
           packets are still waiting when the loop ends. */
        if (i % 5 == 4) {
            EXPECT(tavrinel_adts_muxer_poll_bytes(muxer, &data, &len) == TAVRINEL_CONTAINER_OK);
            keep(&file, data, len);
        }
    }
    /* Flushing does not hand anything out by itself; the poll after it collects the last two
       frames. */
    EXPECT(tavrinel_adts_muxer_flush(muxer) == TAVRINEL_CONTAINER_OK);
    EXPECT(tavrinel_adts_muxer_poll_bytes(muxer, &data, &len) == TAVRINEL_CONTAINER_OK);
    keep(&file, data, len);
    /* 12 * (7 + 32) = 468 bytes, 7 being the ADTS header without a checksum. */
    EXPECT(file.len == 12 * (7 + sizeof frame));
    /* Unpolled output is released with the writer. */
    EXPECT(tavrinel_adts_muxer_push_packet(muxer, &packet) == TAVRINEL_CONTAINER_OK);
    tavrinel_adts_muxer_close(muxer);

    read = read_all(demuxer, &adts_calls, &file);
    /* 12 * 32 = 384 bytes: the reader removes the headers, unlike the MP3 reader below. */
    EXPECT(read.packets == 12 && read.bytes == 12 * sizeof frame);
    EXPECT(read.streams == 1 && read.first.sample_rate == 48000 && read.first.channels == 2);
    tavrinel_adts_demuxer_close(demuxer);
    free(file.data);
}

/* The writer adds the 4-byte frame header and returns each frame from the call that wrote it, so
   there is no flush or poll. */
static void mp3(void) {
    /* MPEG-1, 128 kbit/s, 44100 Hz: 417 bytes a frame, 418 with padding. */
    static uint8_t body[414];
    TavrinelMp3Format format;
    TavrinelMp3Muxer* muxer;
    TavrinelMp3Demuxer* demuxer = tavrinel_mp3_demuxer_create();
    Store file = {NULL, 0};
    uint8_t* data = NULL;
    size_t len = 0;
    Read read;
    int i;

    /* The format is filled field by field without a memset, so a field added to the struct needs a
       line here. */
    format.version = 0;
    format.bitrate_kbps = 128;
    format.sample_rate = 44100;
    format.channel_mode = 1;
    muxer = tavrinel_mp3_muxer_create(&format);
    EXPECT(muxer != NULL);
    for (i = 0; i < 6; ++i) {
        /* Alternates unpadded and padded frames. The body must fill the frame exactly: 4 + 413 =
           417 bytes without padding, 4 + 414 = 418 with it. */
        const uint8_t padding = (uint8_t)(i % 2);
        EXPECT(tavrinel_mp3_muxer_write_frame(muxer, body, 413 + padding, padding, &data, &len) ==
               TAVRINEL_CONTAINER_OK);
        keep(&file, data, len);
    }
    /* A 414-byte body fits only a padded frame, so with padding 0 it is one byte too long and must
       be refused. */
    EXPECT(tavrinel_mp3_muxer_write_frame(muxer, body, 414, 0, &data, &len) ==
           TAVRINEL_CONTAINER_INVALID_SAMPLE);
    tavrinel_mp3_muxer_close(muxer);
    /* An unknown version makes creation answer NULL instead of failing later at the first frame. */
    format.version = 3;
    EXPECT(tavrinel_mp3_muxer_create(&format) == NULL);

    read = read_all(demuxer, &mp3_calls, &file);
    /* Three frames of 417 and three of 418 make 2505 bytes. The 4-byte header counts because it
       stays in the packet. */
    EXPECT(read.packets == 6 && read.bytes == 6 * 417 + 3); /* whole frames */
    EXPECT(read.streams == 1 && read.first.sample_rate == 44100);
    tavrinel_mp3_demuxer_close(demuxer);
    free(file.data);
}

/* The two Opus header packets go through the same push call as the audio and must come first,
   identification before tags. */
static void ogg(void) {
    static const uint8_t opus_head[19] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0x38, 1,
                                          0x80, 0xBB, 0, 0, 0, 0, 0};
    static const uint8_t opus_tags[16] = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's', 0, 0, 0, 0,
                                          0, 0, 0, 0};
    /* TOC 0xFC: CELT, fullband, 20 ms, stereo, one frame. */
    static const uint8_t frame[24] = {0xFC, 0xFF, 0xFE};
    TavrinelOggMuxer* muxer = tavrinel_ogg_muxer_create(0x51);
    TavrinelOggDemuxer* demuxer = tavrinel_ogg_demuxer_create();
    TavrinelPacket packet = packet_of(0, 0, 0, 1, opus_head, sizeof opus_head);
    Store file = {NULL, 0};
    uint8_t* data = NULL;
    size_t len = 0;
    Read read;
    int i;

    EXPECT(tavrinel_ogg_muxer_push_packet(muxer, &packet) == TAVRINEL_CONTAINER_OK);
    packet = packet_of(0, 0, 0, 1, opus_tags, sizeof opus_tags);
    EXPECT(tavrinel_ogg_muxer_push_packet(muxer, &packet) == TAVRINEL_CONTAINER_OK);
    for (i = 0; i < 8; ++i) {
        /* 960 samples at 48 kHz are 20 ms, so the frames start at 0, 960 and so on up to 6720. */
        packet = packet_of(0, i * 960, 960, 1, frame, sizeof frame);
        /* Only the last frame carries the flag. It is still written and read back, as the count of
           nine below shows. */
        packet.discard = (uint8_t)(i == 7);
        EXPECT(tavrinel_ogg_muxer_push_packet(muxer, &packet) == TAVRINEL_CONTAINER_OK);
    }
    /* Nothing is polled during the loop, so the whole file comes out in the single poll after this
       flush. */
    EXPECT(tavrinel_ogg_muxer_flush(muxer) == TAVRINEL_CONTAINER_OK);
    EXPECT(tavrinel_ogg_muxer_poll_bytes(muxer, &data, &len) == TAVRINEL_CONTAINER_OK);
    keep(&file, data, len);
    tavrinel_ogg_muxer_close(muxer);

    read = read_all(demuxer, &ogg_calls, &file);
    /* Ten packets went in and nine come out: the identification header becomes the stream
       description, while the tags and the eight frames are returned as packets. That is 16 + 8 *
       24 = 208 bytes. */
    EXPECT(read.packets == 9 && read.bytes == sizeof opus_tags + 8 * sizeof frame);
    EXPECT(read.streams == 1 && read.first.codec == TAVRINEL_CODEC_OPUS);
    EXPECT(read.first.sample_rate == 48000 && read.first.channels == 2);
    tavrinel_ogg_demuxer_close(demuxer);
    free(file.data);
}

/* The WAV writer hands out nothing until finish, which returns the complete file. Reading is one
   call on the whole buffer, so read_all is not used. */
static void wav(void) {
    static const uint8_t samples[400] = {1, 2, 3, 4};
    TavrinelWavFormat format;
    TavrinelWavMuxer* muxer;
    TavrinelPacket packet = packet_of(0, 0, 0, 1, samples, sizeof samples);
    TavrinelStreamInfo stream;
    uint8_t* data = NULL;
    size_t len = 0;

    format.format = 1;
    format.channels = 2;
    format.sample_rate = 48000;
    format.bits_per_sample = 32;
    muxer = tavrinel_wav_muxer_create_with_format(&format);
    EXPECT(muxer != NULL);
    EXPECT(tavrinel_wav_muxer_push_packet(muxer, &packet) == TAVRINEL_CONTAINER_OK);
    EXPECT(tavrinel_wav_muxer_finish(muxer, &data, &len) == TAVRINEL_CONTAINER_OK);
    /* The 44-byte header plus 400 bytes of samples, 444 in total. */
    EXPECT(len == 44 + sizeof samples);
    /* A second finish must be refused without touching data and len, because the buffer from the
       first one is parsed and freed below. */
    EXPECT(tavrinel_wav_muxer_finish(muxer, &data, &len) == TAVRINEL_CONTAINER_WRONG_STATE);
    tavrinel_wav_muxer_close(muxer);
    format.format = 2;
    EXPECT(tavrinel_wav_muxer_create_with_format(&format) == NULL);

    /* The packet was borrowing the static samples. It is cleared so that the later free sees only
       what the parser handed out. */
    memset(&packet, 0, sizeof packet);
    memset(&stream, 0, sizeof stream);
    EXPECT(tavrinel_wav_parse(data, len, &stream, &packet) == TAVRINEL_CONTAINER_OK);
    /* Two channels of 32 bits make 8 bytes per sample frame, so 400 bytes last 50 frames. */
    EXPECT(packet.len == sizeof samples && packet.duration == (int64_t)(sizeof samples / 8));
    EXPECT(stream.codec == TAVRINEL_CODEC_RAW_AUDIO && stream.sample_rate == 48000);
    /* The packet, the stream description and the file buffer are separate allocations, each with
       its own release. */
    tavrinel_packet_free(&packet);
    tavrinel_stream_info_free(&stream);
    tavrinel_buffer_free(data, len);

    /* A writer closed before finish releases what it gathered. */
    muxer = tavrinel_wav_muxer_create(8000, 1, 8);
    /* Rebuilt because tavrinel_packet_free has reset the packet. */
    packet = packet_of(0, 0, 0, 1, samples, sizeof samples);
    EXPECT(tavrinel_wav_muxer_push_packet(muxer, &packet) == TAVRINEL_CONTAINER_OK);
    tavrinel_wav_muxer_close(muxer);
}

int main(void) {
    flv();
    adts();
    mp3();
    ogg();
    wav();
    /* Closing NULL must do nothing for every handle type, so a host can close without checking.
       WAV has no reader handle to close. */
    tavrinel_flv_demuxer_close(NULL);
    tavrinel_flv_muxer_close(NULL);
    tavrinel_adts_demuxer_close(NULL);
    tavrinel_adts_muxer_close(NULL);
    tavrinel_mp3_demuxer_close(NULL);
    tavrinel_mp3_muxer_close(NULL);
    tavrinel_ogg_demuxer_close(NULL);
    tavrinel_ogg_muxer_close(NULL);
    tavrinel_wav_muxer_close(NULL);
    /* The success line is printed only when no expectation failed, so the exit status and the
       output agree. */
    if (failures != 0) return 1;
    puts("elementary host ok");
    return 0;
}
