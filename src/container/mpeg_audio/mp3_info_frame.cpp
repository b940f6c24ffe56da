#include "container/mpeg_audio/mp3_info_frame.hpp"

#include <algorithm>
#include <array>

#include "core/byte_reader.hpp"

namespace tavrinel::container::mpeg_audio {

namespace {

// VBRI sits at one place whatever the version and channel mode.
constexpr std::size_t kVbriOffset = kHeaderSize + 32;

using Name = std::array<std::uint8_t, 4>;
constexpr Name kXing = {'X', 'i', 'n', 'g'};
constexpr Name kInfo = {'I', 'n', 'f', 'o'};  // the same tag, written for a constant bitrate
constexpr Name kVbri = {'V', 'B', 'R', 'I'};

// Xing flags: which optional fields follow, in this order.
constexpr std::uint32_t kXingFrames = 1;
constexpr std::uint32_t kXingBytes = 2;

// Layer III side information: 32 bytes for MPEG-1 with two channels, 17 for MPEG-1 mono and for
// MPEG-2 and 2.5 with two channels, 9 for MPEG-2 and 2.5 mono. The Xing tag follows it, counted
// from the end of the 4-byte header even when a CRC follows the header, as encoders write it.
std::size_t side_information_size(const Layer3HeaderFields& header) {
    const bool mono = header.channel_mode == kMonoMode;
    if (header.version == MpegVersion::Mpeg1) return mono ? 17 : 32;
    return mono ? 9 : 17;
}

// A reader past the name when the frame holds it at `offset`.
std::optional<ByteReader> tag_named(std::span<const std::uint8_t> frame, std::size_t offset,
                                    const Name& name) {
    ByteReader in(frame);
    if (!in.skip(offset)) return std::nullopt;
    const auto read = in.take(name.size());
    if (!read || !std::equal(name.begin(), name.end(), read->begin())) return std::nullopt;
    return in;
}

// Flags, then the frame count and the byte count when the flags say they are there.
bool xing_declares_a_count(ByteReader in) {
    const auto flags = in.be32();
    if (!flags) return false;
    for (const std::uint32_t field : {kXingFrames, kXingBytes}) {
        if ((*flags & field) == 0) continue;
        const auto count = in.be32();
        if (count && *count != 0) return true;
    }
    return false;
}

// Version, delay and quality (2 bytes each), then the byte count and the frame count.
bool vbri_declares_a_count(ByteReader in) {
    if (!in.skip(6)) return false;
    const auto bytes = in.be32();
    const auto frames = in.be32();
    return bytes && frames && (*bytes != 0 || *frames != 0);
}

}  // namespace

bool is_info_frame(const Layer3HeaderFields& header, std::span<const std::uint8_t> frame) {
    const std::size_t xing_offset = kHeaderSize + side_information_size(header);
    for (const Name& name : {kXing, kInfo}) {
        const auto tag = tag_named(frame, xing_offset, name);
        if (tag && xing_declares_a_count(*tag)) return true;
    }
    const auto vbri = tag_named(frame, kVbriOffset, kVbri);
    return vbri && vbri_declares_a_count(*vbri);
}

}  // namespace tavrinel::container::mpeg_audio
