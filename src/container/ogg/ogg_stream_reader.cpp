/*
 * Drains the demuxer on each push and moves packets through two queues. A packet waits in held_
 * until the last one of its page arrives, because the clock places a page's packets together;
 * release_page then times them and moves them to ready_ for polling. Identification has to come
 * first, since it sets the serial number, the clock and, for Vorbis, the duration counter that the
 * later steps use.
 */
#include "container/ogg/ogg_stream_reader.hpp"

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

void OggStreamReader::push_bytes(std::span<const std::uint8_t> bytes) {
    pages_.push_bytes(bytes);
    while (true) {
        auto polled = pages_.poll_packet();
        if (!polled.ok() || !polled.value()) return;  // an error stops the flow for good
        take(std::move(*polled.value()));
    }
}

std::optional<MediaPacket> OggStreamReader::poll_packet() {
    if (ready_.empty()) return std::nullopt;
    MediaPacket packet = std::move(ready_.front());
    ready_.pop_front();
    return packet;
}

void OggStreamReader::take(OggPagePacket&& packet) {
    if (streams_.empty()) {
        identify(packet);
        return;
    }
    if (packet.serial != serial_) return;
    // Packets must be measured in stream order, as the Vorbis counter remembers the previous block
    // size. The span is also read before the next line moves the data away.
    const std::int64_t duration = duration_of(packet.data.span());
    held_.push_back({std::move(packet.data), duration});
    // Indexes start at 0, so with a count of 3 the packet of index 2 releases the page.
    if (packet.index + 1 >= packet.count) {
        release_page(packet.granule_position, packet.end_of_stream);
    }
}

void OggStreamReader::identify(const OggPagePacket& packet) {
    auto info = identify_ogg_stream(packet.data.span());
    if (!info) return;
    // For Opus vorbis_ stays empty, and duration_of picks its method by that.
    if (info->codec == Codec::Vorbis) vorbis_.emplace(packet.data.span());
    serial_ = packet.serial;
    clock_.emplace(packet.granule_position);
    streams_.push_back(std::move(*info));
}

std::int64_t OggStreamReader::duration_of(std::span<const std::uint8_t> packet) {
    if (vorbis_) return vorbis_->next(packet);
    // Without this test the text would be read as audio: "O" gives configuration 9 with code 3 and
    // "p" a count of 48, or 960 * 48 = 46080 samples.
    return is_opus_tags(packet) ? 0 : opus_packet_duration(packet);
}

void OggStreamReader::release_page(std::int64_t granule_position, bool end_of_stream) {
    std::vector<std::int64_t> durations;
    durations.reserve(held_.size());
    for (const HeldPacket& held : held_) durations.push_back(held.duration);
    // The loop below relies on one time per duration, in the same order.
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
