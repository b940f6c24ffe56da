#include "encoder/video_backend_table.hpp"

#include <array>
#include <cstddef>
#include <type_traits>

#include "encoder/mf/mf_video_encoder.hpp"
#include "encoder/nvenc/nvenc_encoder.hpp"
#include "encoder/quicksync/quicksync_encoder.hpp"
#include "encoder/software/software_av1_encoder.hpp"
#include "encoder/vulkan/vulkan_encode_session.hpp"

namespace tavrinel::encoder {

namespace {

// A descriptor's rows: one per path, all opened by the backend's Encoder.
template <EncodeBackend Backend, class Encoder, class... Paths>
constexpr std::array<VideoBackendRow, sizeof...(Paths)> rows_of_backend(Paths... paths) {
    if constexpr (std::is_void_v<Encoder>) {
        static_assert(sizeof...(Paths) == 0, "a backend that nothing opens has no rows");
        return {};
    } else {
        return {VideoBackendRow{Backend, paths, &VideoBackendRow::boxed<&Encoder::open>}...};
    }
}

// The paths are named without their enumeration in the descriptors.
#define TAVRINEL_BACKEND_ROWS(Name, backend, preference, Encoder, paths) \
    constexpr auto kVideoRowsOf##Name = [] {                             \
        using enum EncodePath;                                           \
        return rows_of_backend<EncodeBackend::Name, Encoder> paths;      \
    }();
TAVRINEL_VIDEO_ENCODE_BACKENDS(TAVRINEL_BACKEND_ROWS)
#undef TAVRINEL_BACKEND_ROWS

constexpr VideoBackendDescriptor kVideoBackendDescriptors[] = {
#define TAVRINEL_BACKEND_DESCRIPTOR(Name, backend, preference, Encoder, paths) \
    {EncodeBackend::Name, BackendPreference::Name, kVideoRowsOf##Name},
    TAVRINEL_VIDEO_ENCODE_BACKENDS(TAVRINEL_BACKEND_DESCRIPTOR)
#undef TAVRINEL_BACKEND_DESCRIPTOR
};

// The descriptors' rows one after another.
constexpr auto kVideoBackendRows = [] {
    constexpr std::size_t count = [] {
        std::size_t rows = 0;
        for (const VideoBackendDescriptor& descriptor : kVideoBackendDescriptors) rows += descriptor.rows.size();
        return rows;
    }();
    std::array<VideoBackendRow, count> rows{};
    std::size_t next = 0;
    for (const VideoBackendDescriptor& descriptor : kVideoBackendDescriptors) {
        for (const VideoBackendRow& row : descriptor.rows) rows[next++] = row;
    }
    return rows;
}();

}  // namespace

std::span<const VideoBackendDescriptor> video_backend_descriptors() { return kVideoBackendDescriptors; }

std::span<const VideoBackendRow> video_backend_rows() { return kVideoBackendRows; }

}  // namespace tavrinel::encoder
