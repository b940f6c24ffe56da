#pragma once
// The fixed maps between Codec and the codec kinds of the MP4 and WebM formats.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/codec.hpp"
#include "core/stream_info.hpp"

namespace tavrinel::container {

// The codec kind of an MP4 track: what the MP4 writer registers and the MP4 reader reports.
enum class Mp4CodecKind : std::uint8_t {
    Avc = 0,
    Hevc = 1,
    Av1 = 2,
    Vp9 = 3,
    Aac = 4,
    Opus = 5,
};

// None for a codec without a sample entry of its own here (Mp3, Vorbis, the text codecs, raw
// audio and video, Vp8, ProRes): the writer refuses such a track rather than mislabel it.
std::optional<Mp4CodecKind> mp4_codec_kind(Codec codec);

Codec codec_of(Mp4CodecKind kind);

// Avc to Vp9 are video, Aac and Opus audio.
StreamKind stream_kind_of(Mp4CodecKind kind);

// The WebM CodecID ("V_AV1", "A_OPUS", ...); none for a codec WebM does not carry.
std::optional<std::string_view> webm_codec_id(Codec codec);

// The codec a WebM CodecID names: the exact identifiers, or any identifier that begins with
// "A_AAC" (the profile-qualified AAC ones included); none for anything else.
std::optional<Codec> codec_from_webm_codec_id(std::string_view codec_id);

}  // namespace tavrinel::container
