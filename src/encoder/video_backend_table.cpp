#include "encoder/video_backend_table.hpp"

#include "encoder/mf/mf_video_encoder.hpp"
#include "encoder/vulkan/vulkan_encode_session.hpp"
#include "encoder/nvenc/nvenc_encoder.hpp"
#include "encoder/quicksync/quicksync_encoder.hpp"
#include "encoder/software/software_av1_encoder.hpp"

namespace tavrinel::encoder {

std::span<const VideoBackendRow> video_backend_rows() {
    static constexpr VideoBackendRow kRows[] = {
        {EncodeBackend::Os, EncodePath::ZeroCopy, &VideoBackendRow::boxed<&mf::MfVideoEncoder::open>},
        {EncodeBackend::Os, EncodePath::GpuCopy, &VideoBackendRow::boxed<&mf::MfVideoEncoder::open>},
        {EncodeBackend::Os, EncodePath::CpuUpload, &VideoBackendRow::boxed<&mf::MfVideoEncoder::open>},
        // The vendors' encoders, from memory on devices of their own, in the order the vendor step
        // tries them.
        {EncodeBackend::Nvenc, EncodePath::CpuUpload, &VideoBackendRow::boxed<&nvenc::NvencEncoder::open>},
        {EncodeBackend::QuickSync, EncodePath::CpuUpload, &VideoBackendRow::boxed<&quicksync::QuickSyncEncoder::open>},
        {EncodeBackend::Vulkan, EncodePath::CpuUpload, &VideoBackendRow::boxed<&vulkan::VulkanEncodeSession::open>},
        {EncodeBackend::Software, EncodePath::Software, &VideoBackendRow::boxed<&software::SoftwareAv1Encoder::open>},
    };
    return kRows;
}

}  // namespace tavrinel::encoder
