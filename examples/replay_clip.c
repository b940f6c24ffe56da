/* replay_clip: reads an MP4 file into a replay ring, cuts the last N seconds and writes them as
 * fragmented MP4, the way a host saves an instant replay.
 *
 *   replay_clip [input.mp4] [seconds] [output.mp4]
 *
 * Defaults: the short clip shipped in examples/data, 3 seconds, replay.mp4 in the current
 * directory. Prints one summary line; any failure is reported on stderr with a non-zero exit. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tavrinel/demuxer.h"
#include "tavrinel/muxer.h"
#include "tavrinel/replay.h"

#ifndef REPLAY_CLIP_DEFAULT_INPUT
#  define REPLAY_CLIP_DEFAULT_INPUT "examples/data/clip.mp4"
#endif

/* How much history the ring keeps beyond the requested window, so that the keyframe a cut must
 * start at (up to a minute before the cut point) is still held. */
#define RING_SLACK_MS 60000u
#define READ_PIECE (64u * 1024u)

/* Everything the program holds; cleanup() releases whatever is set. */
typedef struct Host {
    FILE* input;
    FILE* output;
    TavrinelDemuxer* demuxer;
    TavrinelReplayRing* ring;
    TavrinelReplayClip* clip;
    TavrinelMuxer* muxer;
    TavrinelStreamInfo* streams;
    size_t stream_count;
    unsigned char* muxed; /* per stream: 1 when the output carries it */
    uint8_t* piece;
    const char* created_output; /* removed again when the run fails */
    uint64_t window_ms;
    uint64_t bytes_written;
} Host;

static void cleanup(Host* host) {
    size_t i;
    if (host->input != NULL) fclose(host->input);
    if (host->output != NULL) fclose(host->output);
    tavrinel_muxer_close(host->muxer);
    tavrinel_replay_clip_free(host->clip);
    tavrinel_replay_ring_close(host->ring);
    tavrinel_demuxer_close(host->demuxer);
    for (i = 0; i < host->stream_count; ++i) tavrinel_stream_info_free(&host->streams[i]);
    free(host->streams);
    free(host->muxed);
    free(host->piece);
}

static int fail(const char* what, int32_t status) {
    fprintf(stderr, "replay_clip: %s (status %d)\n", what, (int)status);
    return 0;
}

/* Reads the stream descriptions and makes the ring: the first video stream anchors it (cuts
 * start at its keyframes), every other stream is registered after it. */
static int make_ring(Host* host) {
    TavrinelReplayRingConfig config;
    size_t count = tavrinel_demuxer_stream_count(host->demuxer);
    size_t anchor = 0;
    size_t i;
    int32_t status;

    if (count == 0) {
        fprintf(stderr, "replay_clip: a packet came before any stream description\n");
        return 0;
    }
    host->streams = (TavrinelStreamInfo*)calloc(count, sizeof *host->streams);
    host->muxed = (unsigned char*)calloc(count, 1);
    if (host->streams == NULL || host->muxed == NULL) {
        fprintf(stderr, "replay_clip: out of memory\n");
        return 0;
    }
    host->stream_count = count; /* zeroed records are safe to release */
    for (i = 0; i < count; ++i) {
        status = tavrinel_demuxer_stream_at(host->demuxer, i, &host->streams[i]);
        if (status != TAVRINEL_CONTAINER_OK) return fail("cannot read a stream description", status);
    }
    for (i = 0; i < count; ++i) {
        if (host->streams[i].is_video) {
            anchor = i;
            break;
        }
    }

    memset(&config, 0, sizeof config);
    config.stream_id = host->streams[anchor].stream_id;
    config.timebase = host->streams[anchor].timebase;
    config.window_ms = host->window_ms + RING_SLACK_MS;
    config.byte_budget = 0;
    config.mode = TAVRINEL_REPLAY_MODE_IN_MEMORY;
    status = tavrinel_replay_ring_create(&config, &host->ring);
    if (status != TAVRINEL_CONTAINER_OK) return fail("cannot make the replay ring", status);
    for (i = 0; i < count; ++i) {
        if (i == anchor) continue;
        status = tavrinel_replay_ring_add_stream(host->ring, host->streams[i].stream_id,
                                                 host->streams[i].timebase);
        if (status != TAVRINEL_CONTAINER_OK) return fail("cannot add a stream to the ring", status);
    }
    return 1;
}

/* Moves every packet the demuxer has ready into the ring. */
static int drain_demuxer(Host* host) {
    for (;;) {
        TavrinelPacket packet;
        uint8_t has_item = 0;
        int32_t status;

        memset(&packet, 0, sizeof packet);
        status = tavrinel_demuxer_poll_packet(host->demuxer, &packet, &has_item);
        if (status != TAVRINEL_CONTAINER_OK) return fail("cannot read a packet", status);
        if (!has_item) return 1;
        if (host->ring == NULL && !make_ring(host)) {
            tavrinel_packet_free(&packet);
            return 0;
        }
        status = tavrinel_replay_ring_push(host->ring, &packet);
        tavrinel_packet_free(&packet);
        if (status != TAVRINEL_CONTAINER_OK) return fail("the replay ring refused a packet", status);
    }
}

static int read_input(Host* host, const char* path) {
    size_t got;

    host->input = fopen(path, "rb");
    if (host->input == NULL) {
        fprintf(stderr, "replay_clip: cannot open %s\n", path);
        return 0;
    }
    host->piece = (uint8_t*)malloc(READ_PIECE);
    host->demuxer = tavrinel_demuxer_create();
    if (host->piece == NULL || host->demuxer == NULL) {
        fprintf(stderr, "replay_clip: cannot make the reader\n");
        return 0;
    }
    do {
        int32_t status;
        got = fread(host->piece, 1, READ_PIECE, host->input);
        if (got > 0) {
            status = tavrinel_demuxer_push_bytes(host->demuxer, host->piece, got);
            if (status != TAVRINEL_CONTAINER_OK) return fail("the reader refused the input", status);
        }
        if (!drain_demuxer(host)) return 0;
    } while (got == READ_PIECE);
    if (ferror(host->input)) {
        fprintf(stderr, "replay_clip: cannot read %s\n", path);
        return 0;
    }
    if (tavrinel_demuxer_stream_count(host->demuxer) == 0) {
        fprintf(stderr, "replay_clip: %s holds no MP4 tracks (not an MP4 file?)\n", path);
        return 0;
    }
    if (host->ring == NULL) {
        fprintf(stderr, "replay_clip: %s holds no samples\n", path);
        return 0;
    }
    return 1;
}

/* One track per stream description. A stream the fragmented MP4 writer cannot carry (a text
 * track, say) is left out with a note. The reader reports 0 for an MP4 audio track's sample rate
 * and channel count; they are passed on as they are, because the writer does not use them (the
 * codec configuration, an AudioSpecificConfig for AAC, carries them). */
static int add_tracks(Host* host) {
    size_t kept = 0;
    size_t i;

    for (i = 0; i < host->stream_count; ++i) {
        const TavrinelStreamInfo* info = &host->streams[i];
        int32_t status;
        if (info->is_video) {
            TavrinelVideoTrackConfig video;
            memset(&video, 0, sizeof video);
            video.stream_id = info->stream_id;
            video.codec = info->codec;
            video.timebase = info->timebase;
            video.width = info->width;
            video.height = info->height;
            video.codec_config = info->codec_config;
            video.codec_config_len = info->codec_config_len;
            status = tavrinel_muxer_add_video_track(host->muxer, &video);
        } else {
            TavrinelAudioTrackConfig audio;
            memset(&audio, 0, sizeof audio);
            audio.stream_id = info->stream_id;
            audio.codec = info->codec;
            audio.timebase = info->timebase;
            audio.sample_rate = info->sample_rate;
            audio.channels = info->channels;
            audio.codec_config = info->codec_config;
            audio.codec_config_len = info->codec_config_len;
            status = tavrinel_muxer_add_audio_track(host->muxer, &audio);
        }
        if (status == TAVRINEL_CONTAINER_NO_CODEC_MAPPING) {
            fprintf(stderr, "replay_clip: note: stream %u (codec %u) is left out\n",
                    (unsigned)info->stream_id, (unsigned)info->codec);
            continue;
        }
        if (status != TAVRINEL_CONTAINER_OK) return fail("the writer refused a track", status);
        host->muxed[i] = 1;
        ++kept;
    }
    if (kept == 0) {
        fprintf(stderr, "replay_clip: no stream can be written\n");
        return 0;
    }
    return 1;
}

static int carried(const Host* host, uint32_t stream_id) {
    size_t i;
    for (i = 0; i < host->stream_count; ++i) {
        if (host->streams[i].stream_id == stream_id) return host->muxed[i];
    }
    return 0;
}

/* Writes whatever the muxer has produced so far to the output file. */
static int write_pending(Host* host, const char* path) {
    uint8_t* data = NULL;
    size_t len = 0;
    size_t written;
    int32_t status = tavrinel_muxer_poll_bytes(host->muxer, &data, &len);

    if (status != TAVRINEL_CONTAINER_OK) return fail("cannot take the written bytes", status);
    written = len == 0 ? 0 : fwrite(data, 1, len, host->output);
    tavrinel_buffer_free(data, len);
    if (written != len) {
        fprintf(stderr, "replay_clip: cannot write %s\n", path);
        return 0;
    }
    host->bytes_written += len;
    return 1;
}

static int write_clip(Host* host, const char* path, size_t* out_packets) {
    size_t count = tavrinel_replay_clip_packet_count(host->clip);
    size_t written = 0;
    size_t i;
    int32_t status;

    host->muxer = tavrinel_muxer_create();
    if (host->muxer == NULL) {
        fprintf(stderr, "replay_clip: cannot make the writer\n");
        return 0;
    }
    if (!add_tracks(host)) return 0;
    status = tavrinel_muxer_begin(host->muxer);
    if (status != TAVRINEL_CONTAINER_OK) return fail("cannot start the writer", status);

    host->output = fopen(path, "wb");
    if (host->output == NULL) {
        fprintf(stderr, "replay_clip: cannot create %s\n", path);
        return 0;
    }
    host->created_output = path;
    for (i = 0; i < count; ++i) {
        TavrinelReplayClipPacket held;
        TavrinelPacket packet;

        status = tavrinel_replay_clip_packet_at(host->clip, i, &held);
        if (status != TAVRINEL_CONTAINER_OK) return fail("cannot read a clip packet", status);
        if (!carried(host, held.stream_id)) continue;
        /* The clip's ids are the reader's stream ids, which are also the writer's track ids. */
        memset(&packet, 0, sizeof packet);
        packet.stream_id = held.stream_id;
        packet.pts = held.pts;
        packet.dts = held.dts;
        packet.duration = held.duration;
        packet.keyframe = held.keyframe;
        packet.discard = held.discard;
        packet.data = held.data;
        packet.len = held.len;
        status = tavrinel_muxer_push_packet(host->muxer, &packet);
        if (status != TAVRINEL_CONTAINER_OK) return fail("the writer refused a packet", status);
        ++written;
        if (!write_pending(host, path)) return 0;
    }
    status = tavrinel_muxer_flush(host->muxer);
    if (status != TAVRINEL_CONTAINER_OK) return fail("cannot finish the output", status);
    if (!write_pending(host, path)) return 0;
    status = fclose(host->output);
    host->output = NULL;
    if (status != 0) {
        fprintf(stderr, "replay_clip: cannot write %s\n", path);
        return 0;
    }
    *out_packets = written;
    return 1;
}

/* Seconds as a whole positive number of milliseconds, at most a day. */
static int parse_seconds(const char* text, uint64_t* out_ms) {
    char* end = NULL;
    double seconds = strtod(text, &end);
    if (end == text || *end != '\0' || !(seconds > 0.0 && seconds <= 86400.0)) return 0;
    *out_ms = (uint64_t)(seconds * 1000.0 + 0.5);
    return *out_ms > 0;
}

static int run(Host* host, const char* input, const char* output) {
    uint8_t has_clip = 0;
    uint64_t duration_ms = 0;
    size_t packets = 0;
    int32_t status;

    if (!read_input(host, input)) return 0;
    /* Every packet of the input is in the ring now. */
    fclose(host->input);
    host->input = NULL;

    status = tavrinel_replay_ring_clip_last(host->ring, host->window_ms, &host->clip, &has_clip);
    if (status != TAVRINEL_CONTAINER_OK) return fail("cannot cut the clip", status);
    if (!has_clip) {
        fprintf(stderr, "replay_clip: %s has no keyframe to start a clip at\n", input);
        return 0;
    }
    status = tavrinel_replay_clip_duration_ms(host->clip, &duration_ms);
    if (status != TAVRINEL_CONTAINER_OK) return fail("cannot measure the clip", status);
    if (!write_clip(host, output, &packets)) return 0;

    printf("replay_clip: %lu packets, %llu ms, %llu bytes written to %s\n", (unsigned long)packets,
           (unsigned long long)duration_ms, (unsigned long long)host->bytes_written, output);
    return 1;
}

int main(int argc, char** argv) {
    const char* input = argc > 1 ? argv[1] : REPLAY_CLIP_DEFAULT_INPUT;
    const char* seconds = argc > 2 ? argv[2] : "3";
    const char* output = argc > 3 ? argv[3] : "replay.mp4";
    Host host;
    int ok;

    memset(&host, 0, sizeof host);
    if (argc > 4 || !parse_seconds(seconds, &host.window_ms)) {
        fprintf(stderr, "usage: replay_clip [input.mp4] [seconds] [output.mp4]\n"
                        "  seconds: how much of the end of the input to keep, above 0\n");
        return 2;
    }
    ok = run(&host, input, output);
    cleanup(&host);
    if (!ok && host.created_output != NULL) remove(host.created_output);
    return ok ? 0 : 1;
}
