/* A host written in C driving the generic muxer through the shared library, as an application
 * would: create, add tracks, begin, push, poll, flush, and give back everything it was handed.
 * Run under LeakSanitizer, a buffer or handle left unreleased fails it. Prints "muxer host ok". */
#include <stdio.h>
#include <string.h>

#include "host_expect.h"
#include "tavrinel/tavrinel.h"

/* Polls the pending bytes, checks that `expect` lies at `at` when given, frees them and answers
 * how many there were. */
static size_t drain(TavrinelMuxer* muxer, const uint8_t* expect, size_t at, size_t expect_len) {
    uint8_t* data = NULL;
    size_t len = 0;
    EXPECT(tavrinel_muxer_poll_bytes(muxer, &data, &len) == TAVRINEL_CONTAINER_OK);
    EXPECT((data == NULL) == (len == 0));
    if (expect != NULL) {
        EXPECT(len >= at + expect_len && memcmp(data + at, expect, expect_len) == 0);
    }
    tavrinel_buffer_free(data, len);
    return len;
}

static void push(TavrinelMuxer* muxer, uint32_t stream_id, int64_t pts, uint8_t keyframe,
                 const uint8_t* payload, size_t len, int32_t expected) {
    TavrinelPacket packet;
    memset(&packet, 0, sizeof packet);
    packet.stream_id = stream_id;
    packet.pts = pts;
    packet.dts = pts;
    packet.duration = 20;
    packet.keyframe = keyframe;
    packet.data = payload;
    packet.len = len;
    EXPECT(tavrinel_muxer_push_packet(muxer, &packet) == expected);
}

static void run(TavrinelMuxer* muxer, int webm) {
    static const uint8_t ebml[] = {0x1A, 0x45, 0xDF, 0xA3};
    static const uint8_t ftyp[] = {'f', 't', 'y', 'p'};
    static const uint8_t opus_head[19] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0x38, 1,
                                          0x80, 0xBB, 0, 0, 0, 0, 0};
    static const uint8_t frame[64] = {0};
    TavrinelVideoTrackConfig video;
    TavrinelAudioTrackConfig audio;
    TavrinelPlacement* placements = NULL;
    size_t count = 0;
    size_t total = 0;
    int i;

    memset(&video, 0, sizeof video);
    video.stream_id = 1;
    video.codec = TAVRINEL_CODEC_VP9;
    video.timebase.num = 1;
    video.timebase.den = 90000;
    video.width = 320;
    video.height = 240;
    memset(&audio, 0, sizeof audio);
    audio.stream_id = 2;
    audio.codec = TAVRINEL_CODEC_OPUS;
    audio.timebase.num = 1;
    audio.timebase.den = 48000;
    audio.sample_rate = 48000;
    audio.channels = 2;
    audio.codec_config = opus_head;
    audio.codec_config_len = sizeof opus_head;

    EXPECT(muxer != NULL);
    if (muxer == NULL) return;
    EXPECT(tavrinel_muxer_add_video_track(muxer, &video) == TAVRINEL_CONTAINER_OK);
    EXPECT(tavrinel_muxer_add_audio_track(muxer, &audio) == TAVRINEL_CONTAINER_OK);
    EXPECT(tavrinel_muxer_begin(muxer) == TAVRINEL_CONTAINER_OK);
    EXPECT(tavrinel_muxer_begin(muxer) == TAVRINEL_CONTAINER_WRONG_STATE);
    if (webm) total += drain(muxer, ebml, 0, sizeof ebml);
    for (i = 0; i < 40; ++i) {
        push(muxer, 1, (int64_t)i * 3000, (uint8_t)(i % 10 == 0), frame, sizeof frame,
             TAVRINEL_CONTAINER_OK);
        push(muxer, 2, (int64_t)i * 1600, 1, frame, 16, TAVRINEL_CONTAINER_OK);
        /* The first push writes the initialisation segment, which opens with 'ftyp'. */
        total += drain(muxer, (i == 0 && !webm) ? ftyp : NULL, 4, sizeof ftyp);
    }
    push(muxer, 9, 0, 1, frame, 1,
         webm ? TAVRINEL_CONTAINER_UNREGISTERED_STREAM : TAVRINEL_CONTAINER_INVALID_SAMPLE);
    EXPECT(tavrinel_muxer_flush(muxer) == TAVRINEL_CONTAINER_OK);
    total += drain(muxer, NULL, 0, 0);
    EXPECT(total > 40 * (sizeof frame + 16));

    EXPECT(tavrinel_muxer_poll_placements(muxer, &placements, &count) ==
           (webm ? TAVRINEL_CONTAINER_WRONG_STATE : TAVRINEL_CONTAINER_OK));
    if (!webm) {
        EXPECT(count == 80);
        for (i = 0; placements != NULL && i < (int)count; ++i) {
            EXPECT(placements[i].size == (placements[i].stream_id == 1 ? sizeof frame : 16));
        }
    }
    tavrinel_placements_free(placements, count);
    /* Unpolled output is released with the muxer. */
    push(muxer, 1, 400 * 3000, 1, frame, sizeof frame, TAVRINEL_CONTAINER_OK);
    tavrinel_muxer_close(muxer);
}

int main(void) {
    run(tavrinel_muxer_create_with_placements(), 0);
    run(tavrinel_muxer_create_for_format(1), 1);
    tavrinel_muxer_close(NULL);
    tavrinel_placements_free(NULL, 5);
    if (failures != 0) return 1;
    puts("muxer host ok");
    return 0;
}
