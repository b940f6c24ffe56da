#include "container/wav/wav_parse.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/byte_reader.hpp"

namespace tavrinel::container::wav {
namespace {

constexpr std::size_t kRiffHeaderSize = 12;
constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::size_t kMinFmtSize = 16;

bool tag_is(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view tag) {
    return std::ranges::equal(bytes.subspan(offset, tag.size()), tag);
}

struct Chunk {
    std::span<const std::uint8_t> id;
    std::span<const std::uint8_t> body;  // cut off at the end of the input
};

// The chunks of a RIFF body, each header needing its 8 bytes; a body runs for its declared size
// or to the end of the input, whichever comes first, and an odd size is followed by a pad byte.
class ChunkWalk {
public:
    explicit ChunkWalk(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::optional<Chunk> next() {
        if (bytes_.size() - at_ < kChunkHeaderSize) return std::nullopt;
        const auto id = bytes_.subspan(at_, 4);
        const std::uint64_t size = load_le32(bytes_, at_ + 4);
        const std::size_t body_start = at_ + kChunkHeaderSize;
        const std::size_t body_size =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes_.size() - body_start));
        const std::uint64_t next = body_start + size + (size % 2);
        at_ = static_cast<std::size_t>(std::min<std::uint64_t>(next, bytes_.size()));
        return Chunk{id, bytes_.subspan(body_start, body_size)};
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

Result<WavFormat, WavError> read_fmt(std::span<const std::uint8_t> body) {
    if (body.size() < kMinFmtSize) return Err{WavError::truncated_fmt()};
    const std::uint16_t tag = load_le16(body, 0);
    if (tag != kFormatTagPcm && tag != kFormatTagIeeeFloat) {
        return Err{WavError::unsupported_format_tag(tag)};
    }
    WavFormat format;
    format.channels = load_le16(body, 2);
    format.sample_rate = load_le32(body, 4);
    format.bits_per_sample = load_le16(body, 14);
    format.is_float = tag == kFormatTagIeeeFloat;
    // Zeros are taken as read: the stream then reports them, and the packet's duration counts a
    // block align of 0 as 1, so nothing here divides by them.
    return format;
}

}  // namespace

Result<WavParseResult, WavError> parse_wav(std::span<const std::uint8_t> file) {
    if (file.size() < kRiffHeaderSize || !tag_is(file, 0, "RIFF") || !tag_is(file, 8, "WAVE")) {
        return Err{WavError::not_riff()};
    }
    std::optional<WavFormat> format;
    std::span<const std::uint8_t> data;
    ChunkWalk chunks(file.subspan(kRiffHeaderSize));
    while (const auto chunk = chunks.next()) {
        if (std::ranges::equal(chunk->id, std::string_view("fmt "))) {
            auto read = read_fmt(chunk->body);
            if (!read) return Err{read.error()};
            format = read.value();
        } else if (std::ranges::equal(chunk->id, std::string_view("data"))) {
            data = chunk->body;
        }
    }
    if (!format) return Err{WavError::missing_fmt()};
    return WavParseResult{*format, Bytes::copy_of(data)};
}

StreamInfo WavParseResult::stream_info() const {
    StreamInfo info;
    info.kind = StreamKind::Audio;
    info.codec = Codec::RawAudio;
    info.stream_id = 0;
    info.time_base = {1, format.sample_rate};
    info.sample_rate = format.sample_rate;
    info.channels = format.channels;
    return info;
}

MediaPacket WavParseResult::packet() const {
    MediaPacket packet;
    packet.payload = data;
    packet.pts = 0;
    packet.dts = 0;
    const std::uint16_t block_align = std::max<std::uint16_t>(format.block_align(), 1);
    packet.duration = static_cast<std::int64_t>(data.size() / block_align);
    packet.stream_id = 0;
    packet.keyframe = true;
    return packet;
}

}  // namespace tavrinel::container::wav
