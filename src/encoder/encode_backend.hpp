#pragma once
// Which encoder implementation an encoder runs on, and how frames reach it.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace tavrinel::encoder {

// The video encoder backends, one descriptor each, in the order the support probe reports them:
//   X(Name, backend, preference, Encoder, paths)
// - Name: the EncodeBackend value, its debug name, and the BackendPreference that names the
//   backend alone;
// - backend, preference: those two values' numbers (the chains' preferences, Auto and
//   AutoWithVendors, are numbered after the highest preference here);
// - Encoder: the class whose `open(const VideoEncodeConfig&, platform::Clock&)` opens the backend
//   (void for one that nothing opens);
// - paths: the input paths its rows open on, in the order the chain tries them (video_backend_table.cpp).
// A new backend is its folder under encoder/ and its line here (with its header included in
// video_backend_table.cpp); every value, name, row and probe entry follows from the line.
#define TAVRINEL_VIDEO_ENCODE_BACKENDS(X)                                                          \
    /* the operating system's encoder (Media Foundation) */                                        \
    X(Os, 0, 0, mf::MfVideoEncoder, (ZeroCopy, GpuCopy, CpuUpload))                                \
    X(Nvenc, 1, 1, nvenc::NvencEncoder, (CpuUpload))                                               \
    X(QuickSync, 2, 2, quicksync::QuickSyncEncoder, (CpuUpload))                                   \
    X(Vulkan, 4, 4, vulkan::VulkanEncodeSession, (CpuUpload))                                      \
    /* the software AV1 encoder */                                                                 \
    X(Software, 5, 5, software::SoftwareAv1Encoder, (Software))                                    \
    /* named only: no encoder of this kind exists */                                               \
    X(Amf, 3, 3, void, ())

enum class EncodeBackend : std::uint8_t {
#define TAVRINEL_BACKEND_VALUE(Name, backend, preference, Encoder, paths) Name = backend,
    TAVRINEL_VIDEO_ENCODE_BACKENDS(TAVRINEL_BACKEND_VALUE)
#undef TAVRINEL_BACKEND_VALUE
};

// The first preference number after those the descriptors give their backends: the chains'
// preferences follow the backends', so a new backend moves them on.
inline constexpr std::uint8_t kFirstChainPreference = std::max({
#define TAVRINEL_BACKEND_PREFERENCE_NUMBER(Name, backend, preference, Encoder, paths) preference,
    TAVRINEL_VIDEO_ENCODE_BACKENDS(TAVRINEL_BACKEND_PREFERENCE_NUMBER)
#undef TAVRINEL_BACKEND_PREFERENCE_NUMBER
}) + 1;

// What the automatic encoder's open tries (backend_chain.cpp): a backend's own value names it
// alone (Amf, with nothing to open, answers NoBackend), except Os, which runs the platform's chain:
// the caller's device with Media Foundation, then Media Foundation from memory.
enum class BackendPreference : std::uint8_t {
#define TAVRINEL_BACKEND_PREFERENCE(Name, backend, preference, Encoder, paths) Name = preference,
    TAVRINEL_VIDEO_ENCODE_BACKENDS(TAVRINEL_BACKEND_PREFERENCE)
#undef TAVRINEL_BACKEND_PREFERENCE
    Auto = kFirstChainPreference,  // the caller's device with Media Foundation, Media Foundation from memory, then the software encoder
    AutoWithVendors,               // the caller's device, the vendors' encoders, then Media Foundation from memory
};

// Ordered from cheapest to costliest: a limit admits every path at or below it.
enum class EncodePath : std::uint8_t {
    ZeroCopy = 0,   // the caller's Direct3D 11 textures straight into a hardware encoder
    GpuCopy = 1,    // through a texture shared between the caller's Direct3D 12 device and Direct3D 11
    CpuUpload = 2,  // NV12 bytes in memory; the backend owns its device
    Readback = 3,   // named only: no backend opens on this path
    Software = 4,   // encoded on the CPU
};

std::string_view encode_backend_name(EncodeBackend backend);
// The backend's number in C records (its descriptor's backend value).
std::uint32_t encode_backend_number(EncodeBackend backend);
// The backend whose descriptor gives the preference; none for Auto and AutoWithVendors.
std::optional<EncodeBackend> backend_of(BackendPreference preference);
std::string_view encode_path_name(EncodePath path);
// The path's number, 0 ZeroCopy to 4 Software.
std::uint8_t encode_path_number(EncodePath path);

}  // namespace tavrinel::encoder
