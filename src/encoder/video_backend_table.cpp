#include "encoder/video_backend_table.hpp"

#include "encoder/mf/mf_video_encoder.hpp"
#include "encoder/vulkan/vulkan_encode_session.hpp"

namespace tavrinel::encoder {

std::span<const VideoBackendRow> video_backend_rows() {
    static constexpr VideoBackendRow kRows[] = {
        {EncodeBackend::Os, EncodePath::ZeroCopy, &VideoBackendRow::boxed<&mf::MfVideoEncoder::open>},
        {EncodeBackend::Os, EncodePath::GpuCopy, &VideoBackendRow::boxed<&mf::MfVideoEncoder::open>},
        {EncodeBackend::Os, EncodePath::CpuUpload, &VideoBackendRow::boxed<&mf::MfVideoEncoder::open>},
        {EncodeBackend::Vulkan, EncodePath::CpuUpload, &VideoBackendRow::boxed<&vulkan::VulkanEncodeSession::open>},
    };
    return kRows;
}

}  // namespace tavrinel::encoder
