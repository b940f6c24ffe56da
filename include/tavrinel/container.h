/* tavrinel: the container export family (readers, writers, the replay ring).
 *
 * Threads: each reader, writer, muxer, demuxer and replay ring handle is used by one thread at a
 * time; the library starts no thread of its own for them. A replay clip shares payload buffers
 * with its ring through atomic reference counts, so the clip and the ring may be used and released
 * on different threads and in either order. */
#ifndef TAVRINEL_CONTAINER_H
#define TAVRINEL_CONTAINER_H

#include "tavrinel/common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the container family. What 1, 7 and 8 answer on every handle is stated once,
 * in common.h. */
typedef enum TavrinelContainerStatus {
    TAVRINEL_CONTAINER_OK = 0,
    TAVRINEL_CONTAINER_INVALID_ARGUMENT = 1,
    TAVRINEL_CONTAINER_WRONG_STATE = 2,
    /* a track or stream refused at registration: its id is registered already (fragmented MP4
     * muxer, replay ring), or the MP4 writer cannot take the track */
    TAVRINEL_CONTAINER_INVALID_TRACK = 3,
    /* a packet refused for the registered tracks: no fragmented MP4 track has its stream id, or
     * the MP4 writer cannot take its times or size; a decode time going backwards in the replay
     * ring; an ADTS frame too large for its header; an MP3 body of the wrong length */
    TAVRINEL_CONTAINER_INVALID_SAMPLE = 4,
    TAVRINEL_CONTAINER_INVALID_DATA = 5,
    /* 6 is not used by any export. */
    TAVRINEL_CONTAINER_FAULT = 7,
    TAVRINEL_CONTAINER_POISONED = 8,
    TAVRINEL_CONTAINER_NO_CODEC_MAPPING = 9,
    TAVRINEL_CONTAINER_UNREGISTERED_STREAM = 10
} TavrinelContainerStatus;

/* The container family's ABI version (8). Never fails. */
TAVRINEL_API uint32_t tavrinel_container_ffi_abi_version(void) TAVRINEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
