#include "container/adts/adts_demuxer.hpp"

#include <algorithm>
#include <limits>

#include "container/adts/sampling_frequency.hpp"

namespace tavrinel::container::adts {

namespace {
constexpr std::size_t kHeaderSize = 7;
constexpr std::size_t kHeaderWithCrcSize = 9;
}  // namespace

Status<AdtsError> AdtsDemuxer::push_bytes(std::span<const std::uint8_t> bytes) {
    const std::uint64_t held = std::uint64_t{unread().size()} + bytes.size();
    if (held > kMaxUnreadBytes) return Err{AdtsError::input_limit(held)};
    // Move the unread bytes to the front only once they are no more than what was consumed, so
    // each byte is moved a bounded number of times.
    if (head_ > 0 && head_ >= input_.size() - head_) {
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    return {};
}

std::span<const std::uint8_t> AdtsDemuxer::unread() const {
    return std::span<const std::uint8_t>(input_).subspan(head_);
}

void AdtsDemuxer::consume(std::size_t count) {
    TAV_CHECK(count <= input_.size() - head_);
    head_ += count;
    if (head_ == input_.size()) {
        input_.clear();
        head_ = 0;
    }
}

Result<std::optional<AdtsFrame>, AdtsError> AdtsDemuxer::poll_frame() {
    const auto in = unread();
    if (in.size() < kHeaderSize) return std::optional<AdtsFrame>{};
    if (in[0] != 0xFF || in[1] < 0xF0) return Err{AdtsError::bad_sync()};
    const bool protection_absent = (in[1] & 0x01) != 0;
    const std::size_t header_size = protection_absent ? kHeaderSize : kHeaderWithCrcSize;
    if (in.size() < header_size) return std::optional<AdtsFrame>{};
    const std::size_t frame_length = (std::size_t{in[3] & 0x03u} << 11) |
                                     (std::size_t{in[4]} << 3) | (std::size_t{in[5]} >> 5);
    if (frame_length < header_size) return Err{AdtsError::bad_sync()};
    if (in.size() < frame_length) return std::optional<AdtsFrame>{};
    const auto index = static_cast<std::uint8_t>((in[2] >> 2) & 0x0F);
    const auto rate = sampling_frequency(index);
    if (!rate) return Err{AdtsError::reserved_index(index)};

    AdtsFrame frame;
    frame.header.sample_rate = *rate;
    frame.header.channel_configuration = static_cast<std::uint8_t>((in[2] & 1) << 2 | in[3] >> 6);
    frame.header.profile = static_cast<std::uint8_t>(in[2] >> 6);
    frame.payload = Bytes::copy_of(in.subspan(header_size, frame_length - header_size));
    last_header_ = frame.header;
    consume(frame_length);
    return std::optional<AdtsFrame>(std::move(frame));
}

std::optional<MediaPacket> AdtsDemuxer::poll_packet() {
    auto frame = poll_frame();
    if (!frame || !frame.value()) return std::nullopt;
    const AdtsHeaderFields& header = frame.value()->header;
    if (streams_.empty()) {
        StreamInfo info;
        info.kind = StreamKind::Audio;
        info.codec = Codec::Aac;
        info.stream_id = kStreamId;
        info.time_base = TimeBase{1, header.sample_rate};
        info.sample_rate = header.sample_rate;
        info.channels = header.channel_configuration;
        streams_.push_back(std::move(info));
    }
    MediaPacket packet;
    packet.payload = std::move(frame.value()->payload);
    packet.pts = static_cast<std::int64_t>(
        std::min<std::uint64_t>(samples_, std::numeric_limits<std::int64_t>::max()));
    packet.dts = packet.pts;
    packet.duration = kSamplesPerFrame;
    packet.stream_id = kStreamId;
    packet.keyframe = true;
    constexpr std::uint64_t kStep = kSamplesPerFrame;
    samples_ = samples_ > std::numeric_limits<std::uint64_t>::max() - kStep
                   ? std::numeric_limits<std::uint64_t>::max()
                   : samples_ + kStep;
    return packet;
}

}  // namespace tavrinel::container::adts
