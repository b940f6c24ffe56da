/*
 * Turns pushed bytes into timed packets of one audio stream. read_page passes the packets of a
 * page to take, which sets up the stream from the first header it recognises and then holds
 * packets until the page's last one arrives; release_page times them together and queues them in
 * ready_. push_bytes reads pages only until the stream is known, and poll_packet reads the others
 * on demand. An error empties the input through stop, while ready_ and error_ stay for polling.
 */
#include "container/ogg/ogg_demuxer.hpp"

#include <algorithm>
#include <string_view>

#include "container/ogg/ogg_stream_identity.hpp"
#include "container/ogg/opus_packet_duration.hpp"

namespace tavrinel::container::ogg {
namespace {

constexpr std::string_view kOpusTags = "OpusTags";

bool is_opus_tags(std::span<const std::uint8_t> packet) {
    return packet.size() >= kOpusTags.size() &&
           std::ranges::equal(packet.first(kOpusTags.size()), kOpusTags);
}

}  // namespace

Status<OggError> OggDemuxer::push_bytes(std::span<const std::uint8_t> bytes) {
    // After a stop nothing is parsed again, so nothing is kept.
    if (stopped()) return {};
    if (!input_.append(bytes)) {
        return Err{OggError::input_limit(input_.held_with(bytes))};
    }
    // Until the identification header, pages hand out nothing, so reading them holds nothing.
    while (streams_.empty() && ready_.empty() && !stopped()) {
        const auto read = read_page();
        if (!read) {
            // The bytes were accepted, so the push still reports success and the error waits for
            // poll_packet.
            error_ = read.error();
            break;
        }
        if (!read.value()) break;
    }
    return {};
}

Result<std::optional<MediaPacket>, OggError> OggDemuxer::poll_packet() {
    for (;;) {
        if (!ready_.empty()) {
            MediaPacket packet = std::move(ready_.front());
            ready_.pop_front();
            return std::optional(std::move(packet));
        }
        if (error_) {
            const OggError error = *error_;
            error_.reset();
            return Err{error};
        }
        if (stopped()) return std::optional<MediaPacket>{};
        // A page can add nothing to ready_, for instance when it belongs to another stream, so the
        // loop goes on until there is a packet, an error or incomplete input.
        const auto read = read_page();
        if (!read) return Err{read.error()};
        if (!read.value()) return std::optional<MediaPacket>{};
    }
}

Result<bool, OggError> OggDemuxer::read_page() {
    page_packets_.clear();
    const auto read = pages_.read_page(input_, page_packets_);
    if (!read) {
        stop();
        return read;
    }
    for (OggPagePacket& packet : page_packets_) take(std::move(packet));
    page_packets_.clear();
    return read;
}

void OggDemuxer::stop() {
    input_.release();
    page_packets_ = {};
    held_ = {};
}

void OggDemuxer::take(OggPagePacket&& packet) {
    if (streams_.empty()) {
        identify(packet);
        return;
    }
    if (packet.serial != serial_) return;
    // Measured before the move below takes the data away.
    const std::int64_t duration = duration_of(packet.data.span());
    held_.push_back({std::move(packet.data), duration});
    // Timing waits for the last packet ending on the page, since the granule position is that
    // packet's end.
    if (packet.index + 1 >= packet.count) {
        release_page(packet.granule_position, packet.end_of_stream);
    }
}

// An unrecognised packet leaves streams_ empty, so the next packet is tried, whatever its serial
// number.
void OggDemuxer::identify(const OggPagePacket& packet) {
    auto info = identify_ogg_stream(packet.data.span());
    if (!info) return;
    if (info->codec == Codec::Vorbis) vorbis_.emplace(packet.data.span());
    serial_ = packet.serial;
    clock_.emplace(packet.granule_position);
    streams_.push_back(std::move(*info));
}

std::int64_t OggDemuxer::duration_of(std::span<const std::uint8_t> packet) {
    if (vorbis_) return vorbis_->next(packet);
    // The tags header holds no audio, and its first byte must not be read as an Opus TOC byte.
    return is_opus_tags(packet) ? 0 : opus_packet_duration(packet);
}

void OggDemuxer::release_page(std::int64_t granule_position, bool end_of_stream) {
    std::vector<std::int64_t> durations;
    durations.reserve(held_.size());
    for (const HeldPacket& held : held_) durations.push_back(held.duration);
    const auto times = clock_->place(durations, granule_position, end_of_stream);
    for (std::size_t i = 0; i < held_.size(); ++i) {
        MediaPacket packet;
        packet.payload = std::move(held_[i].data);
        packet.pts = times[i].pts;
        packet.dts = times[i].pts;
        packet.duration = times[i].duration;
        packet.stream_id = 0;
        packet.keyframe = true;
        ready_.push_back(std::move(packet));
    }
    held_.clear();
}

}  // namespace tavrinel::container::ogg
