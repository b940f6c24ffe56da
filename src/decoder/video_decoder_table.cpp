#include "decoder/video_decoder_table.hpp"

#include "decoder/mf/mf_video_decoder.hpp"

namespace tavrinel::decoder {

std::span<const VideoDecoderRow> video_decoder_rows() {
    static constexpr VideoDecoderRow kRows[] = {
        {DecodeBackend::Os, DecodePath::Memory, &VideoDecoderRow::boxed<&mf::MfVideoDecoder::open>},
        {DecodeBackend::Os, DecodePath::Texture, &VideoDecoderRow::boxed<&mf::MfVideoDecoder::open>},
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
        if (row.serves(backend, path)) return row.open(config, clock);
    }
    return Err(DecodeError::no_backend());
}

}  // namespace tavrinel::decoder
