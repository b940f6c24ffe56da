#include "container/flv/flv_tag_writer.hpp"

#include <array>

namespace tavrinel::container::flv {

namespace {

constexpr std::uint8_t kFlagAudio = 0x04;
constexpr std::uint8_t kFlagVideo = 0x01;

void put_be(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

}  // namespace

void FlvTagWriter::write_header(bool has_audio, bool has_video, std::vector<std::uint8_t>& out) {
    const std::uint8_t flags =
        static_cast<std::uint8_t>((has_audio ? kFlagAudio : 0) | (has_video ? kFlagVideo : 0));
    const std::array<std::uint8_t, 13> header = {'F', 'L', 'V', 1, flags, 0, 0, 0, 9, 0, 0, 0, 0};
    out.insert(out.end(), header.begin(), header.end());
    header_written_ = true;
}

Status<FlvError> FlvTagWriter::write_tag(FlvTagType type, std::uint32_t timestamp,
                                         std::span<const std::uint8_t> prefix,
                                         std::span<const std::uint8_t> body,
                                         std::vector<std::uint8_t>& out) const {
    if (!header_written_) return Err{FlvError::tag_before_header()};
    const std::uint64_t size = std::uint64_t{prefix.size()} + body.size();
    if (size > kMaxTagDataSize) return Err{FlvError::data_too_large(size)};

    out.reserve(out.size() + kTagHeaderSize + size + kPreviousTagSizeSize);
    out.push_back(static_cast<std::uint8_t>(type));
    put_be(out, size, 3);
    put_be(out, timestamp & 0xFF'FFFFu, 3);
    out.push_back(static_cast<std::uint8_t>(timestamp >> 24));
    put_be(out, 0, 3);  // stream id
    out.insert(out.end(), prefix.begin(), prefix.end());
    out.insert(out.end(), body.begin(), body.end());
    put_be(out, size + kTagHeaderSize, 4);
    return {};
}

}  // namespace tavrinel::container::flv
