#include "container/mpeg_audio/mp3_info_frame.hpp"

#include <algorithm>
#include <array>

namespace tavrinel::container::mpeg_audio {

namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::uint8_t kMonoMode = 3;
// VBRI sits at one place whatever the version and channel mode.
constexpr std::size_t kVbriOffset = kHeaderSize + 32;

using Name = std::array<std::uint8_t, 4>;
constexpr Name kXing = {'X', 'i', 'n', 'g'};
constexpr Name kInfo = {'I', 'n', 'f', 'o'};  // the same tag, written for a constant bitrate
constexpr Name kVbri = {'V', 'B', 'R', 'I'};

// Layer III side information: 32 bytes for MPEG-1 with two channels, 17 for MPEG-1 mono and for
// MPEG-2 and 2.5 with two channels, 9 for MPEG-2 and 2.5 mono. The tag follows it, counted from
// the end of the 4-byte header even when a CRC follows the header, as encoders write it.
std::size_t side_information_size(const Layer3HeaderFields& header) {
    const bool mono = header.channel_mode == kMonoMode;
    if (header.version == MpegVersion::Mpeg1) return mono ? 17 : 32;
    return mono ? 9 : 17;
}

bool names_at(std::span<const std::uint8_t> frame, std::size_t offset, const Name& name) {
    if (frame.size() < offset || frame.size() - offset < name.size()) return false;
    return std::equal(name.begin(), name.end(), frame.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

bool is_info_frame(const Layer3HeaderFields& header, std::span<const std::uint8_t> frame) {
    const std::size_t xing_offset = kHeaderSize + side_information_size(header);
    return names_at(frame, xing_offset, kXing) || names_at(frame, xing_offset, kInfo) ||
           names_at(frame, kVbriOffset, kVbri);
}

}  // namespace tavrinel::container::mpeg_audio
