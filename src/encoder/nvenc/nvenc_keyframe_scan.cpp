#include "encoder/nvenc/nvenc_keyframe_scan.hpp"

#include "codec/nal_header.hpp"

namespace tavrinel::encoder::nvenc {

namespace {

constexpr std::uint8_t kAv1SequenceHeader = 1;
constexpr std::size_t kMaxLeb128Bytes = 8;

// A NAL unit behind a 4-byte start code whose header byte the predicate accepts, anywhere in the
// bytes.
template <class IsIdr>
bool has_idr_after_four_byte_start_code(std::span<const std::uint8_t> bytes, IsIdr is_idr) {
    for (std::size_t at = 0; at + 5 <= bytes.size(); ++at) {
        if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 0 && bytes[at + 3] == 1 && is_idr(bytes[at + 4])) {
            return true;
        }
    }
    return false;
}

bool av1_has_sequence_header(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::uint8_t header = bytes[at];
        const bool forbidden = (header & 0x80) != 0;
        const bool has_size = (header & 0x02) != 0;
        if (forbidden || !has_size) return false;
        const std::size_t header_length = (header & 0x04) != 0 ? 2 : 1;
        std::size_t size_at = at + header_length;
        std::uint64_t size = 0;
        bool ended = false;
        for (std::size_t i = 0; i < kMaxLeb128Bytes; ++i) {
            if (size_at >= bytes.size()) return false;
            const std::uint8_t byte = bytes[size_at++];
            size |= std::uint64_t{byte & 0x7Fu} << (7 * i);
            if ((byte & 0x80) == 0) {
                ended = true;
                break;
            }
        }
        if (!ended) return false;
        if (((header >> 3) & 0x0F) == kAv1SequenceHeader) return true;
        if (size > bytes.size() - size_at) return false;
        at = size_at + static_cast<std::size_t>(size);
    }
    return false;
}

}  // namespace

bool nvenc_scan_keyframe(Codec codec, std::span<const std::uint8_t> bytes) {
    switch (codec) {
        case Codec::H264:
            return has_idr_after_four_byte_start_code(bytes, [](std::uint8_t nal) { return codec::avc_nal_type(nal) == codec::kAvcIdrSlice; });
        case Codec::Hevc:
            return has_idr_after_four_byte_start_code(bytes, [](std::uint8_t nal) {
                const std::uint8_t type = codec::hevc_nal_type(nal);
                return type == codec::kHevcIdrWithRadl || type == codec::kHevcIdrNoLeading;
            });
        case Codec::Av1: return av1_has_sequence_header(bytes);
        default: return false;
    }
}

}  // namespace tavrinel::encoder::nvenc
