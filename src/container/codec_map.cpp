/*
 * Translates codecs to and from their MP4 kinds and WebM identifiers by linear search through two
 * small tables, each read in both directions. A codec without a row gives none.
 */
#include "container/codec_map.hpp"

#include <array>
#include <utility>

#include "core/fault.hpp"

namespace tavrinel::container {

namespace {

// Each kind has one row, so codec_of can invert the table; a new Mp4CodecKind needs a row here or
// codec_of faults on it.
constexpr std::array<std::pair<Codec, Mp4CodecKind>, 6> kMp4Kinds = {{
    {Codec::H264, Mp4CodecKind::Avc},
    {Codec::Hevc, Mp4CodecKind::Hevc},
    {Codec::Av1, Mp4CodecKind::Av1},
    {Codec::Vp9, Mp4CodecKind::Vp9},
    {Codec::Aac, Mp4CodecKind::Aac},
    {Codec::Opus, Mp4CodecKind::Opus},
}};

// Exact identifiers only; AAC is matched by prefix below.
constexpr std::array<std::pair<Codec, std::string_view>, 6> kWebmIds = {{
    {Codec::Av1, "V_AV1"},
    {Codec::Vp9, "V_VP9"},
    {Codec::Aac, "A_AAC"},
    {Codec::Opus, "A_OPUS"},
    {Codec::Vorbis, "A_VORBIS"},
    {Codec::Vp8, "V_VP8"},
}};

}  // namespace

std::optional<Mp4CodecKind> mp4_codec_kind(Codec codec) {
    for (const auto& [from, kind] : kMp4Kinds) {
        if (from == codec) return kind;
    }
    return std::nullopt;
}

Codec codec_of(Mp4CodecKind kind) {
    for (const auto& [codec, from] : kMp4Kinds) {
        if (from == kind) return codec;
    }
    raise_fault("Mp4CodecKind outside its values");
}

// Everything but the two audio kinds counts as video, so a new audio kind has to be named here.
StreamKind stream_kind_of(Mp4CodecKind kind) {
    return kind == Mp4CodecKind::Aac || kind == Mp4CodecKind::Opus ? StreamKind::Audio
                                                                   : StreamKind::Video;
}

std::optional<std::string_view> webm_codec_id(Codec codec) {
    for (const auto& [from, id] : kWebmIds) {
        if (from == codec) return id;
    }
    return std::nullopt;
}

std::optional<Codec> codec_from_webm_codec_id(std::string_view codec_id) {
    for (const auto& [codec, id] : kWebmIds) {
        if (id == codec_id) return codec;
    }
    // Runs after the exact search and catches longer names such as "A_AAC/MPEG4/LC". The way back
    // through webm_codec_id gives plain "A_AAC".
    if (codec_id.starts_with("A_AAC")) return Codec::Aac;
    return std::nullopt;
}

}  // namespace tavrinel::container
