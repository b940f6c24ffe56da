#include "core/codec.hpp"

#include <array>

namespace tavrinel {

namespace {
constexpr std::array<std::string_view, kCodecCount> kNames = {
    "H264",     "Hevc",       "Av1",        "Vp9",         "Aac",
    "Opus",     "Mp3",        "Vorbis",     "WebVtt",      "Tx3g",
    "RawVideo", "RawAudio",   "Vp8",        "ProRes422Proxy", "ProRes422Lt",
    "ProRes422", "ProRes422Hq", "ProRes4444", "ProRes4444Xq",
};
}  // namespace

std::optional<Codec> codec_from_u32(std::uint32_t value) {
    if (value >= kCodecCount) return std::nullopt;
    return static_cast<Codec>(value);
}

std::string_view codec_name(Codec codec) { return kNames.at(static_cast<std::size_t>(codec)); }

}  // namespace tavrinel
