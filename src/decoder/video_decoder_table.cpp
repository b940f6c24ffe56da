#include "decoder/video_decoder_table.hpp"

#include <utility>

#include "decoder/mf/mf_video_decoder.hpp"

namespace tavrinel::decoder {

namespace {

Result<std::unique_ptr<VideoDecoder>, DecodeError> open_mf(const VideoDecodeConfig& config, platform::Clock& clock) {
    auto opened = mf::MfVideoDecoder::open(config, clock);
    if (!opened.ok()) return Err(opened.error());
    return std::unique_ptr<VideoDecoder>(std::move(opened).value());
}

}  // namespace

std::span<const VideoDecoderRow> video_decoder_rows() {
    static constexpr VideoDecoderRow kRows[] = {
        {DecodeBackend::Os, DecodePath::Memory, &open_mf},
        {DecodeBackend::Os, DecodePath::Texture, &open_mf},
    };
    return kRows;
}

Result<std::unique_ptr<VideoDecoder>, DecodeError> open_boxed_video_decoder(const VideoDecodeConfig& config,
                                                                            DecodeBackend backend,
                                                                            platform::Clock& clock) {
    return open_boxed_video_decoder(video_decoder_rows(), config, backend, clock);
}

Result<std::unique_ptr<VideoDecoder>, DecodeError> open_boxed_video_decoder(std::span<const VideoDecoderRow> rows,
                                                                            const VideoDecodeConfig& config,
                                                                            DecodeBackend backend,
                                                                            platform::Clock& clock) {
    const DecodePath path = config.cpu_output ? DecodePath::Memory : DecodePath::Texture;
    for (const VideoDecoderRow& row : rows) {
        if (row.backend == backend && row.path == path) return row.open(config, clock);
    }
    return Err(DecodeError::no_backend());
}

}  // namespace tavrinel::decoder
