/*
 * Finds out which encoders work by opening them: the outcome of each open becomes one entry, and
 * no encoder outlives its entry's making. Video codecs walk the backend descriptor table, while
 * Opus takes a single separate open. Entries follow the table's order, and a failed open is
 * recorded without stopping the walk.
 */
#include "encoder/encoder_support_probe.hpp"

#include "core/codec.hpp"
#include "encoder/auto_video_encoder.hpp"
#include "encoder/opus_audio_encoder.hpp"
#include "encoder/video_backend_table.hpp"

namespace tavrinel::encoder {

namespace {

// A lost device is the backend failure it reads as at the C boundary.
BackendSupport failed(const EncodeError& error, EncodeBackend backend) {
    const bool backend_failure =
        error.kind() == EncodeError::Kind::BackendFailure || error.kind() == EncodeError::Kind::DeviceLost;
    // The same number means different things on success and failure: 1 is a backend failure here
    // but the GpuCopy path in an opened entry, so is_error has to be read first.
    return BackendSupport{true, backend_failure ? std::uint8_t{1} : std::uint8_t{0}, backend};
}

BackendSupport probe_opus() {
    AudioEncodeConfig config;
    config.time_base_num = 1;
    // One tick is 20 ms, which at 48000 Hz is 48000 / 50 = 960 samples per channel.
    config.time_base_den = 50;
    config.sample_rate = 48000;
    config.channels = 2;
    config.bitrate = 0;
    config.codec = Codec::Opus;
    config.sample_format = SampleFormat::F32;
    const auto opened = open_opus_encoder(config);
    if (!opened.ok()) return failed(opened.error(), EncodeBackend::Software);
    return BackendSupport{false, encode_path_number(EncodePath::Software), EncodeBackend::Software};
}

}  // namespace

std::vector<BackendSupport> probe_video_backends(Codec codec, std::uint32_t width, std::uint32_t height,
                                                 platform::Clock& clock) {
    // One entry per descriptor, each through the preference that names its backend; Amf, which
    // nothing opens, answers NoBackend.
    std::vector<BackendSupport> entries;
    for (const VideoBackendDescriptor& descriptor : video_backend_descriptors()) {
        AutoVideoEncodeConfig config;
        config.time_base_num = 1;
        config.time_base_den = 30;
        config.width = width;
        config.height = height;
        config.bitrate = 0;
        config.keyframe_interval = 1;
        config.input_format = PixelFormat::Nv12;
        config.max_path = EncodePath::CpuUpload;
        // The request carries the preference while the entry below carries the backend, both from
        // one descriptor, so a result is filed under the backend that was asked for.
        config.preference = descriptor.preference;
        config.codec = codec;
        // Opened and, leaving this scope, torn down at once.
        const auto opened = AutoVideoEncoder::open(config, clock);
        // path() is the path the open ended on, so a backend opened from memory gives {false, 2,
        // backend}.
        entries.push_back(opened.ok() ? BackendSupport{false, encode_path_number(opened.value().path()),
                                                       descriptor.backend}
                                      : failed(opened.error(), descriptor.backend));
    }
    return entries;
}

std::vector<BackendSupport> unknown_codec_support() {
    std::vector<BackendSupport> entries;
    for (const VideoBackendDescriptor& descriptor : video_backend_descriptors()) {
        // Detail 0 is what failed() gives for errors other than a backend failure or a lost
        // device; nothing is opened here.
        entries.push_back(BackendSupport{true, 0, descriptor.backend});
    }
    return entries;
}

std::vector<BackendSupport> probe_encoder_support(Codec codec, std::uint32_t width, std::uint32_t height,
                                                  platform::Clock& clock) {
    // The Opus answer is one entry long, so callers cannot count on one entry per video
    // descriptor.
    if (codec == Codec::Opus) return {probe_opus()};
    return probe_video_backends(codec, width, height, clock);
}

std::vector<BackendSupport> probe_encoder_support_default_size(Codec codec, platform::Clock& clock) {
    return probe_encoder_support(codec, kDefaultProbeSize, kDefaultProbeSize, clock);
}

std::vector<BackendSupport> probe_video_backends_default_size(Codec codec, platform::Clock& clock) {
    return probe_video_backends(codec, kDefaultProbeSize, kDefaultProbeSize, clock);
}

}  // namespace tavrinel::encoder
