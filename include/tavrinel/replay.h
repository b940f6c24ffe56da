/* tavrinel: the replay ring and its clips (container family).
 *
 * A replay ring keeps the most recent stretch of encoded packets of several streams and drops the
 * oldest in whole keyframe groups of its first ("anchor") stream, so that a clip cut from it
 * always begins at a keyframe. In memory mode the ring keeps a copy of every payload; in stored
 * mode the host keeps the bytes and the ring keeps only where they are (store id, offset, size).
 * Statuses are TavrinelContainerStatus codes; what every call answers for a NULL argument, a
 * poisoned handle and a caught fault (1, 8, 7) is stated in common.h. A clip has no poisoned flag:
 * a fault in a clip call answers 7 and leaves the clip as it was. */
#ifndef TAVRINEL_REPLAY_H
#define TAVRINEL_REPLAY_H

#include "tavrinel/container.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A replay ring, made by tavrinel_replay_ring_create and released by tavrinel_replay_ring_close. */
typedef struct TavrinelReplayRing TavrinelReplayRing;

/* A clip cut from a replay ring; it keeps its own references to the payloads, so it outlives the
 * ring it came from. Released by tavrinel_replay_clip_free. */
typedef struct TavrinelReplayClip TavrinelReplayClip;

/* The ring's modes (the mode field of TavrinelReplayRingConfig). Any value other than
 * TAVRINEL_REPLAY_MODE_STORED makes an in-memory ring. */
enum {
    TAVRINEL_REPLAY_MODE_IN_MEMORY = 0,
    TAVRINEL_REPLAY_MODE_STORED = 1
};

/* Configuration of tavrinel_replay_ring_create (48 bytes). */
typedef struct TavrinelReplayRingConfig {
    uint32_t stream_id;        /* the first stream, which becomes the anchor stream */
    TavrinelTimeBase timebase; /* its time base; num and den must both be non-zero */
    uint64_t window_ms;        /* length of history to keep */
    uint64_t byte_budget;      /* most bytes to keep; 0 means no byte limit */
    int32_t mode;              /* TAVRINEL_REPLAY_MODE_STORED, or in memory */
} TavrinelReplayRingConfig;

/* Where the host keeps a packet's bytes, for tavrinel_replay_ring_push_stored (24 bytes). The
 * ring never reads the bytes; size counts toward the byte budget. */
typedef struct TavrinelStoredPacketRef {
    int32_t store_id;
    uint64_t offset;
    uint32_t size;
} TavrinelStoredPacketRef;

/* One packet of a clip, filled by tavrinel_replay_clip_packet_at (80 bytes). pts and dts are
 * rebased so that the clip's first keyframe decodes at 0, in the time base of the packet's
 * stream. stored 0: data and len are the payload, borrowed from the clip (valid until
 * tavrinel_replay_clip_free, never freed by the host; NULL and 0 for an empty payload) and the
 * reference fields are 0. stored 1: data is NULL, len 0, and store_id, offset and size are as
 * pushed. */
typedef struct TavrinelReplayClipPacket {
    uint32_t stream_id;
    int64_t pts;
    int64_t dts;
    int64_t duration;
    uint8_t keyframe;
    uint8_t discard;
    uint32_t stored;
    const uint8_t* data;
    size_t len;
    int32_t store_id;
    uint64_t offset;
    uint32_t size;
} TavrinelReplayClipPacket;

/* Makes a ring with one stream. Sets *out to NULL first, then writes the ring on success; the
 * ring is released by tavrinel_replay_ring_close. NULL config or out: 1 and nothing is written.
 * A time base with num or den 0: 1. */
TAVRINEL_API int32_t tavrinel_replay_ring_create(const TavrinelReplayRingConfig* config,
                                                 TavrinelReplayRing** out) TAVRINEL_NOEXCEPT;

/* Registers another stream, at any time. A time base with num or den 0: 1; an id already
 * registered (the anchor stream's too): 3. */
TAVRINEL_API int32_t tavrinel_replay_ring_add_stream(TavrinelReplayRing* ring, uint32_t stream_id,
                                                     TavrinelTimeBase timebase) TAVRINEL_NOEXCEPT;

/* Pushes one packet to an in-memory ring; the payload is copied (NULL data with len 0 is an empty
 * payload). Packets of one stream must come in decode order. 0 when kept, and also for a packet of
 * the anchor stream before its first keyframe, which is dropped; 1 for a NULL packet or NULL data
 * with a non-zero len; 2 on a stored ring; 4 for a dts below the newest its stream holds (nothing
 * changes); 10 for a stream id not registered. */
TAVRINEL_API int32_t tavrinel_replay_ring_push(TavrinelReplayRing* ring,
                                               const TavrinelPacket* packet) TAVRINEL_NOEXCEPT;

/* Pushes one packet to a stored ring: stream id, pts, dts, duration, keyframe and discard are read
 * from packet (its data and len are ignored) and ref says where the host keeps the bytes. The
 * host must keep those bytes as long as a ring or clip refers to them. Statuses as
 * tavrinel_replay_ring_push; 2 on an in-memory ring. */
TAVRINEL_API int32_t tavrinel_replay_ring_push_stored(TavrinelReplayRing* ring,
                                                      const TavrinelPacket* packet,
                                                      const TavrinelStoredPacketRef* ref) TAVRINEL_NOEXCEPT;

/* Writes the time the ring holds, from its oldest keyframe to its newest decode time, in whole
 * milliseconds; 0 while it holds no packet or no keyframe. */
TAVRINEL_API int32_t tavrinel_replay_ring_span_ms(TavrinelReplayRing* ring,
                                                  uint64_t* out_span_ms) TAVRINEL_NOEXCEPT;

/* Cuts a clip of the last window_ms milliseconds: it starts at the latest keyframe at or before
 * that point (or at the oldest keyframe held, when the ring holds less). NULL out_clip or
 * has_clip: 1 and neither is written; otherwise both are cleared (NULL, 0) before anything else.
 * With nothing to cut (no packet or no keyframe held) the answer is 0 with has_clip 0. On success
 * *out_clip is a new clip, released by tavrinel_replay_clip_free, and has_clip is 1. The ring is
 * not changed. */
TAVRINEL_API int32_t tavrinel_replay_ring_clip_last(TavrinelReplayRing* ring, uint64_t window_ms,
                                                    TavrinelReplayClip** out_clip,
                                                    uint8_t* has_clip) TAVRINEL_NOEXCEPT;

/* Releases the ring and everything it holds. Clips already cut stay valid. NULL does nothing. */
TAVRINEL_API void tavrinel_replay_ring_close(TavrinelReplayRing* ring) TAVRINEL_NOEXCEPT;

/* The number of packets in a clip, in decode order; 0 for NULL. */
TAVRINEL_API size_t tavrinel_replay_clip_packet_count(const TavrinelReplayClip* clip) TAVRINEL_NOEXCEPT;

/* Fills *out with packet index of the clip (see TavrinelReplayClipPacket for what it lends). NULL
 * clip or out, or an index at or beyond the count: 1. */
TAVRINEL_API int32_t tavrinel_replay_clip_packet_at(const TavrinelReplayClip* clip, size_t index,
                                                    TavrinelReplayClipPacket* out) TAVRINEL_NOEXCEPT;

/* Writes the clip's duration, from its keyframe's decode time to the ring's newest decode time at
 * the cut, in whole milliseconds. */
TAVRINEL_API int32_t tavrinel_replay_clip_duration_ms(const TavrinelReplayClip* clip,
                                                      uint64_t* out_duration_ms) TAVRINEL_NOEXCEPT;

/* Releases a replay clip and every packet payload reference it holds. NULL does nothing. */
TAVRINEL_API void tavrinel_replay_clip_free(TavrinelReplayClip* clip) TAVRINEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
