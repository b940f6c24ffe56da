#pragma once
// Early returns for the runs of element reads in the AV1 syntax readers.

#include <type_traits>

#include "codec/h264/read_macros.hpp"

// Reads one element into `target`, converted to its type (the syntax bounds every width), or
// returns the read's error from the enclosing function.
#define TAV_AV1_READ(target, read)                                                     \
    do {                                                                               \
        auto tav_av1_value = (read);                                                   \
        if (!tav_av1_value) return Err(tav_av1_value.error());                         \
        (target) = static_cast<std::remove_reference_t<decltype(target)>>(*tav_av1_value); \
    } while (0)

// Returns a failed status from the enclosing function.
#define TAV_AV1_CHECK(status) TAV_H264_CHECK(status)
