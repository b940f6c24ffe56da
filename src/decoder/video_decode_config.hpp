#pragma once
// What every video decoder's open reads.

#include <cstdint>

#include "core/bytes.hpp"
#include "core/codec.hpp"
#include "core/encode_device.hpp"
#include "core/time_base.hpp"

namespace tavrinel::decoder {

struct VideoDecodeConfig {
    // Only a Direct3D 11 device is taken; a decoder that keeps it takes its own reference.
    EncodeDevice gpu_device;
    // avcC, hvcC, av1C, or empty.
    Bytes codec_config;
    TimeBase time_base;
    // The coded size the container announced; 0 when unknown.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // NV12 bytes in memory; false asks for textures on gpu_device.
    bool cpu_output = true;
    // Must be clear: every backend refuses a configuration with it set.
    bool reserved = false;
    // Only H.264, HEVC, AV1 and VP9 decode; every decoder refuses the others.
    Codec codec = Codec::H264;
};

}  // namespace tavrinel::decoder
