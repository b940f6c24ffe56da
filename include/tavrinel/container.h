/* tavrinel: the container export family (readers, writers, the replay ring). */
#ifndef TAVRINEL_CONTAINER_H
#define TAVRINEL_CONTAINER_H

#include "tavrinel/common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the container family. */
typedef enum TavrinelContainerStatus {
    TAVRINEL_CONTAINER_OK = 0,
    TAVRINEL_CONTAINER_INVALID_ARGUMENT = 1,
    TAVRINEL_CONTAINER_WRONG_STATE = 2,
    TAVRINEL_CONTAINER_INVALID_TRACK = 3,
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

/* One written sample in a muxer's output stream (32 bytes). offset is the absolute position of
 * the sample's first byte from the start of everything the muxer has produced. */
typedef struct TavrinelPlacement {
    uint32_t stream_id;
    int64_t dts;
    uint64_t offset;
    uint32_t size;
} TavrinelPlacement;

/* Releases an array of count placements handed out by tavrinel_muxer_poll_placements. NULL or a
 * count of 0 does nothing. */
TAVRINEL_API void tavrinel_placements_free(TavrinelPlacement* placements, size_t count) TAVRINEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
