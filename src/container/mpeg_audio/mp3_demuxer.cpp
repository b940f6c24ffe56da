#include "container/mpeg_audio/mp3_demuxer.hpp"

#include <algorithm>
#include <limits>

namespace tavrinel::container::mpeg_audio {

namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kHeaderWithCrcSize = 6;
constexpr std::uint8_t kMonoMode = 3;

// ID3v2: "ID3", major and minor version, flags, a 28-bit size in four 7-bit bytes; the size
// counts what follows the 10-byte header, and a footer of 10 more bytes is flagged by bit 4.
constexpr std::size_t kId3HeaderSize = 10;
constexpr std::size_t kId3FooterSize = 10;
constexpr std::uint8_t kId3FooterFlag = 0x10;

// The whole tag's length when the bytes begin with a well-formed ID3v2 header.
std::optional<std::uint64_t> id3v2_tag_length(std::span<const std::uint8_t> in) {
    if (in.size() < kId3HeaderSize || in[0] != 'I' || in[1] != 'D' || in[2] != '3') {
        return std::nullopt;
    }
    if (in[3] == 0xFF || in[4] == 0xFF) return std::nullopt;
    std::uint64_t size = 0;
    for (std::size_t i = 6; i < kId3HeaderSize; ++i) {
        if (in[i] >= 0x80) return std::nullopt;
        size = size << 7 | in[i];
    }
    const bool footer = (in[5] & kId3FooterFlag) != 0;
    return kId3HeaderSize + size + (footer ? kId3FooterSize : 0);
}

std::optional<MpegVersion> version_of(std::uint8_t bits) {
    switch (bits) {
        case 31: return MpegVersion::Mpeg1;
        case 30: return MpegVersion::Mpeg2;
        case 28: return MpegVersion::Mpeg25;
        default: return std::nullopt;  // 29 is reserved
    }
}

}  // namespace

Status<MpegAudioError> Mp3Demuxer::push_bytes(std::span<const std::uint8_t> bytes) {
    const auto skipped = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, bytes.size()));
    bytes = bytes.subspan(skipped);
    skip_ -= skipped;

    const std::uint64_t held = std::uint64_t{unread().size()} + bytes.size();
    if (held > kMaxUnreadBytes) return Err{MpegAudioError::input_limit(held)};
    // Move the unread bytes to the front only once they are no more than what was consumed, so
    // each byte is moved a bounded number of times.
    if (head_ > 0 && head_ >= input_.size() - head_) {
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    return {};
}

std::span<const std::uint8_t> Mp3Demuxer::unread() const {
    return std::span<const std::uint8_t>(input_).subspan(head_);
}

void Mp3Demuxer::consume(std::size_t count) {
    TAV_CHECK(count <= input_.size() - head_);
    head_ += count;
    if (head_ == input_.size()) {
        input_.clear();
        head_ = 0;
    }
}

void Mp3Demuxer::skip(std::uint64_t count) {
    const auto now = static_cast<std::size_t>(std::min<std::uint64_t>(count, unread().size()));
    consume(now);
    skip_ = count - now;
}

// Encoders commonly put an ID3v2 tag in front of the first frame. Tags are dropped as their
// bytes arrive, so a large declared size never has to fit the buffer.
bool Mp3Demuxer::skipping_leading_tag() {
    if (last_header_) return false;
    for (;;) {
        if (skip_ > 0) return true;
        const auto in = unread();
        const bool may_be_tag = in.size() < kId3HeaderSize && in.size() >= 3 && in[0] == 'I' &&
                                in[1] == 'D' && in[2] == '3';
        if (may_be_tag) return true;
        const auto length = id3v2_tag_length(in);
        if (!length) return false;
        skip(*length);
    }
}

Result<std::optional<Mp3Frame>, MpegAudioError> Mp3Demuxer::poll_frame() {
    if (skipping_leading_tag()) return std::optional<Mp3Frame>{};
    const auto in = unread();
    if (in.size() < kHeaderSize) return std::optional<Mp3Frame>{};
    if (in[0] != 0xFF || in[1] < 0xE0) return Err{MpegAudioError::bad_header()};
    const auto version = version_of(static_cast<std::uint8_t>(in[1] >> 3));
    if (!version) return Err{MpegAudioError::bad_header()};
    if ((in[1] & 0x06) != 0x02) return Err{MpegAudioError::unsupported_layer()};
    const auto kbps = layer3_bitrate(*version, static_cast<std::uint8_t>(in[2] >> 4));
    const auto rate = sampling_rate(*version, static_cast<std::uint8_t>((in[2] >> 2) & 0x03));
    if (!kbps || !rate) return Err{MpegAudioError::bad_header()};
    const bool padding = (in[2] & 0x02) != 0;
    const std::size_t length = frame_length(*version, *kbps, *rate, padding);
    if (in.size() < length) return std::optional<Mp3Frame>{};

    const bool has_crc = (in[1] & 0x01) == 0;
    const std::size_t header_size = std::min(has_crc ? kHeaderWithCrcSize : kHeaderSize, length);
    Mp3Frame frame;
    frame.header = {*version, *kbps, *rate, static_cast<std::uint8_t>(in[3] >> 6)};
    frame.body = Bytes::copy_of(in.subspan(header_size, length - header_size));
    last_header_ = frame.header;
    consume(length);
    return std::optional<Mp3Frame>(std::move(frame));
}

std::optional<MediaPacket> Mp3Demuxer::poll_packet() {
    auto frame = poll_frame();
    if (!frame || !frame.value()) return std::nullopt;
    const Mp3FrameFields& header = frame.value()->header;
    if (streams_.empty()) {
        StreamInfo info;
        info.kind = StreamKind::Audio;
        info.codec = Codec::Mp3;
        info.stream_id = kStreamId;
        info.time_base = TimeBase{1, header.sample_rate};
        info.sample_rate = header.sample_rate;
        info.channels = header.channel_mode == kMonoMode ? 1 : 2;
        streams_.push_back(std::move(info));
    }
    const std::uint64_t step = samples_per_frame(header.version);
    MediaPacket packet;
    packet.payload = std::move(frame.value()->body);
    packet.pts = static_cast<std::int64_t>(
        std::min<std::uint64_t>(samples_, std::numeric_limits<std::int64_t>::max()));
    packet.dts = packet.pts;
    packet.duration = static_cast<std::int64_t>(step);
    packet.stream_id = kStreamId;
    packet.keyframe = true;
    samples_ = samples_ > std::numeric_limits<std::uint64_t>::max() - step
                   ? std::numeric_limits<std::uint64_t>::max()
                   : samples_ + step;
    return packet;
}

}  // namespace tavrinel::container::mpeg_audio
