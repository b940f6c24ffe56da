#include "decoder/mf/decoder_transform.hpp"

#include <algorithm>

namespace tavrinel::decoder::mf {

Status<DecodeError> begin_streaming(IMFTransform& transform) {
    if (FAILED(transform.ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0)) ||
        FAILED(transform.ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0))) {
        return Err(DecodeError::backend_failure());
    }
    return {};
}

Result<std::uint32_t, DecodeError> output_sample_size(IMFTransform& transform) {
    MFT_OUTPUT_STREAM_INFO info{};
    if (FAILED(transform.GetOutputStreamInfo(0, &info))) return Err(DecodeError::backend_failure());
    return std::max<std::uint32_t>(info.cbSize, 1);
}

}  // namespace tavrinel::decoder::mf
