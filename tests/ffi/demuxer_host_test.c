/* A host written in C driving the generic demuxer through the shared library, as an application
 * would: create, set the key, push a file in pieces, read the streams, poll every packet, and
 * give back everything it was handed; then the same on a WebM file written by the muxer exports.
 * Run under LeakSanitizer, a buffer or handle left unreleased fails it. The encrypted MP4 fixture
 * (tests/fixtures/mp4/h264_aac_cenc.mp4) is the argument. Prints "demuxer host ok". */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_expect.h"
#include "tavrinel/tavrinel.h"

static const uint8_t key[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

/* What came out of a demuxer: packets and payload bytes per stream id (0..2 kept), and how many
 * packets had discard set. */
typedef struct Tally {
    size_t packets[3];
    size_t bytes[3];
    size_t discarded;
    size_t other_streams;
} Tally;

static uint8_t* read_whole(const char* path, size_t* len) {
    FILE* file = fopen(path, "rb");
    uint8_t* data = NULL;
    long size;
    *len = 0;
    if (file == NULL) return NULL;
    if (fseek(file, 0, SEEK_END) == 0 && (size = ftell(file)) > 0 &&
        fseek(file, 0, SEEK_SET) == 0) {
        data = (uint8_t*)malloc((size_t)size);
        if (data != NULL && fread(data, 1, (size_t)size, file) == (size_t)size) {
            *len = (size_t)size;
        } else {
            free(data);
            data = NULL;
        }
    }
    fclose(file);
    return data;
}

static void drain(TavrinelDemuxer* demuxer, Tally* tally) {
    for (;;) {
        TavrinelPacket packet;
        uint8_t has_item = 9;
        memset(&packet, 0, sizeof packet);
        EXPECT(tavrinel_demuxer_poll_packet(demuxer, &packet, &has_item) == TAVRINEL_CONTAINER_OK);
        if (has_item != 1) {
            EXPECT(has_item == 0);
            return;
        }
        EXPECT((packet.data == NULL) == (packet.len == 0));
        if (packet.stream_id < 3) {
            ++tally->packets[packet.stream_id];
            tally->bytes[packet.stream_id] += packet.len;
        } else {
            ++tally->other_streams;
        }
        if (packet.discard) ++tally->discarded;
        tavrinel_packet_free(&packet);
        tavrinel_packet_free(&packet); /* harmless a second time */
    }
}

/* Pushes the input in pieces of `piece` bytes, polling after each. */
static void feed(TavrinelDemuxer* demuxer, const uint8_t* data, size_t len, size_t piece,
                 Tally* tally) {
    size_t at;
    memset(tally, 0, sizeof *tally);
    for (at = 0; at < len; at += piece) {
        const size_t n = len - at < piece ? len - at : piece;
        EXPECT(tavrinel_demuxer_push_bytes(demuxer, data + at, n) == TAVRINEL_CONTAINER_OK);
        drain(demuxer, tally);
    }
}

/* Reads every stream description, checks the kinds and frees the configurations. */
static void check_streams(TavrinelDemuxer* demuxer, size_t expected, const uint32_t* codecs) {
    size_t i;
    TavrinelStreamInfo info;
    EXPECT(tavrinel_demuxer_stream_count(demuxer) == expected);
    for (i = 0; i < expected; ++i) {
        memset(&info, 0, sizeof info);
        EXPECT(tavrinel_demuxer_stream_at(demuxer, i, &info) == TAVRINEL_CONTAINER_OK);
        EXPECT(info.codec == codecs[i]);
        EXPECT(info.timebase.den != 0);
        EXPECT(info.codec_config != NULL && info.codec_config_len > 0);
        tavrinel_stream_info_free(&info);
        EXPECT(info.codec_config == NULL && info.codec_config_len == 0);
    }
    memset(&info, 0, sizeof info);
    EXPECT(tavrinel_demuxer_stream_at(demuxer, expected, &info) ==
           TAVRINEL_CONTAINER_INVALID_ARGUMENT);
}

static void run_mp4(const uint8_t* file, size_t len) {
    static const uint32_t codecs[2] = {TAVRINEL_CODEC_H264, TAVRINEL_CODEC_AAC};
    TavrinelDemuxer* demuxer = tavrinel_demuxer_create();
    Tally tally;
    EXPECT(demuxer != NULL);
    if (demuxer == NULL) return;
    EXPECT(tavrinel_demuxer_set_decryption_key(demuxer, key, 15) ==
           TAVRINEL_CONTAINER_INVALID_ARGUMENT);
    EXPECT(tavrinel_demuxer_set_decryption_key(demuxer, key, sizeof key) == TAVRINEL_CONTAINER_OK);
    feed(demuxer, file, len, 777, &tally);
    check_streams(demuxer, 2, codecs);
    /* The fixture's samples: 3 of video (2381 bytes), 4 of audio (472 bytes), all decrypted; the
     * edit list cuts the first of each track, so those two are marked discard. */
    EXPECT(tally.packets[0] == 3 && tally.bytes[0] == 2381);
    EXPECT(tally.packets[1] == 4 && tally.bytes[1] == 472);
    EXPECT(tally.discarded == 2 && tally.other_streams == 0);
    EXPECT(tavrinel_demuxer_clear_decryption_key(demuxer) == TAVRINEL_CONTAINER_OK);
    tavrinel_demuxer_close(demuxer);

    /* Without the key the samples come out as stored, marked discard. */
    demuxer = tavrinel_demuxer_create_for_format(TAVRINEL_DEMUXER_FORMAT_MP4);
    EXPECT(demuxer != NULL);
    if (demuxer == NULL) return;
    feed(demuxer, file, len, len, &tally);
    EXPECT(tally.packets[0] + tally.packets[1] == 7 && tally.discarded == 7);
    tavrinel_demuxer_close(demuxer);

    /* Packets never polled are released with the demuxer, the key with it. */
    demuxer = tavrinel_demuxer_create();
    EXPECT(tavrinel_demuxer_set_decryption_key(demuxer, key, sizeof key) == TAVRINEL_CONTAINER_OK);
    EXPECT(tavrinel_demuxer_push_bytes(demuxer, file, len) == TAVRINEL_CONTAINER_OK);
    tavrinel_demuxer_close(demuxer);
}

/* A WebM file of 20 VP9 and 20 Opus frames, written by the muxer exports; NULL on failure. */
static uint8_t* write_webm(size_t* len) {
    static const uint8_t opus_head[19] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0x38, 1,
                                          0x80, 0xBB, 0, 0, 0, 0, 0};
    static const uint8_t vpcc[12] = {1, 0, 0, 0, 10, 8, 1, 2, 2, 0, 0, 0};
    static const uint8_t frame[48] = {1, 2, 3};
    TavrinelMuxer* muxer = tavrinel_muxer_create_for_format(TAVRINEL_MUXER_FORMAT_WEBM);
    TavrinelVideoTrackConfig video;
    TavrinelAudioTrackConfig audio;
    TavrinelPacket packet;
    uint8_t* out = NULL;
    uint8_t* data = NULL;
    size_t data_len = 0;
    int i;

    *len = 0;
    if (muxer == NULL) return NULL;
    memset(&video, 0, sizeof video);
    video.stream_id = 1;
    video.codec = TAVRINEL_CODEC_VP9;
    video.timebase.num = 1;
    video.timebase.den = 1000;
    video.width = 64;
    video.height = 48;
    video.codec_config = vpcc;
    video.codec_config_len = sizeof vpcc;
    memset(&audio, 0, sizeof audio);
    audio.stream_id = 2;
    audio.codec = TAVRINEL_CODEC_OPUS;
    audio.timebase.num = 1;
    audio.timebase.den = 1000;
    audio.sample_rate = 48000;
    audio.channels = 2;
    audio.codec_config = opus_head;
    audio.codec_config_len = sizeof opus_head;
    EXPECT(tavrinel_muxer_add_video_track(muxer, &video) == TAVRINEL_CONTAINER_OK);
    EXPECT(tavrinel_muxer_add_audio_track(muxer, &audio) == TAVRINEL_CONTAINER_OK);
    EXPECT(tavrinel_muxer_begin(muxer) == TAVRINEL_CONTAINER_OK);
    for (i = 0; i < 40; ++i) {
        memset(&packet, 0, sizeof packet);
        packet.stream_id = (uint32_t)(1 + i % 2);
        packet.pts = packet.dts = (int64_t)(i / 2) * 20;
        packet.keyframe = (uint8_t)(i % 2 == 1 || i % 10 == 0);
        packet.data = frame;
        packet.len = sizeof frame;
        EXPECT(tavrinel_muxer_push_packet(muxer, &packet) == TAVRINEL_CONTAINER_OK);
    }
    EXPECT(tavrinel_muxer_flush(muxer) == TAVRINEL_CONTAINER_OK);
    EXPECT(tavrinel_muxer_poll_bytes(muxer, &data, &data_len) == TAVRINEL_CONTAINER_OK);
    if (data_len > 0) {
        out = (uint8_t*)malloc(data_len);
        if (out != NULL) {
            memcpy(out, data, data_len);
            *len = data_len;
        }
    }
    tavrinel_buffer_free(data, data_len);
    tavrinel_muxer_close(muxer);
    return out;
}

static void run_webm(void) {
    static const uint32_t codecs[2] = {TAVRINEL_CODEC_VP9, TAVRINEL_CODEC_OPUS};
    size_t len = 0;
    uint8_t* file = write_webm(&len);
    TavrinelDemuxer* demuxer = tavrinel_demuxer_create_for_format(TAVRINEL_DEMUXER_FORMAT_WEBM);
    Tally tally;
    EXPECT(file != NULL && demuxer != NULL);
    if (file != NULL && demuxer != NULL) {
        EXPECT(tavrinel_demuxer_set_decryption_key(demuxer, key, sizeof key) ==
               TAVRINEL_CONTAINER_WRONG_STATE);
        EXPECT(tavrinel_demuxer_clear_decryption_key(demuxer) == TAVRINEL_CONTAINER_WRONG_STATE);
        feed(demuxer, file, len, 100, &tally);
        check_streams(demuxer, 2, codecs);
        EXPECT(tally.packets[1] == 20 && tally.bytes[1] == 20 * 48);
        EXPECT(tally.packets[2] == 20 && tally.bytes[2] == 20 * 48);
        EXPECT(tally.discarded == 0 && tally.other_streams == 0 && tally.packets[0] == 0);
    }
    tavrinel_demuxer_close(demuxer);
    free(file);
}

int main(int argc, char** argv) {
    size_t len = 0;
    uint8_t* file = argc > 1 ? read_whole(argv[1], &len) : NULL;
    EXPECT(file != NULL);
    if (file != NULL) run_mp4(file, len);
    free(file);
    run_webm();
    tavrinel_demuxer_close(NULL);
    if (failures != 0) return 1;
    puts("demuxer host ok");
    return 0;
}
