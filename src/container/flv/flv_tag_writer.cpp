/*
 * Frames FLV data by appending to the caller's buffer. The only state is whether a header has been
 * written, and write_tag makes both of its refusals before the buffer is touched.
 */
#include "container/flv/flv_tag_writer.hpp"

#include <array>

#include "core/byte_writer.hpp"

namespace tavrinel::container::flv {

void FlvTagWriter::write_header(bool has_audio, bool has_video, std::vector<std::uint8_t>& out) {
    const std::uint8_t flags =
        static_cast<std::uint8_t>((has_audio ? kFlagAudio : 0) | (has_video ? kFlagVideo : 0));
    // Version 1, the stream flags, the header's own length of 9 as four bytes, then four zero
    // bytes for PreviousTagSize0.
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
    ByteWriter writer(out);
    writer.u8(static_cast<std::uint8_t>(type));
    writer.be24(static_cast<std::uint32_t>(size));
    // The low 24 bits go first and the top 8 follow as an extension byte, so 0x01020304 is written
    // as 02 03 04 01.
    writer.be24(timestamp & 0xFF'FFFFu);
    writer.u8(static_cast<std::uint8_t>(timestamp >> 24));
    writer.be24(0);  // stream id
    writer.bytes(prefix);
    writer.bytes(body);
    // Counts the tag header and data but not these four bytes: 5 bytes of data give 16.
    writer.be32(static_cast<std::uint32_t>(size + kTagHeaderSize));
    return {};
}

}  // namespace tavrinel::container::flv
