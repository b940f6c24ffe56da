#pragma once
// Early returns for the long runs of element reads in the H.264 syntax readers.

// Reads one element into `target`, or returns its error from the enclosing function.
#define TAV_H264_READ(target, read)                  \
    do {                                             \
        auto tav_h264_value = (read);                \
        if (!tav_h264_value) return Err(tav_h264_value.error()); \
        (target) = *tav_h264_value;                  \
    } while (0)

// Returns a failed status from the enclosing function.
#define TAV_H264_CHECK(status)                       \
    do {                                             \
        auto tav_h264_status = (status);             \
        if (!tav_h264_status) return Err(tav_h264_status.error()); \
    } while (0)
