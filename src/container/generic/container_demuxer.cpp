#include "container/generic/container_demuxer.hpp"

#include <algorithm>
#include <utility>

#include "container/codec_map.hpp"
#include "container/isobmff/reader/mp4_track.hpp"

namespace tavrinel::container::generic {

ContainerDemuxer::ContainerDemuxer(ContainerFormat format)
    : reader_(format == ContainerFormat::Mp4
                  ? decltype(reader_)(std::in_place_type<isobmff::IsoBmffDemuxer>)
                  : decltype(reader_)(std::in_place_type<webm::WebMDemuxer>)) {}

ContainerFormat ContainerDemuxer::format() const {
    return std::holds_alternative<isobmff::IsoBmffDemuxer>(reader_) ? ContainerFormat::Mp4
                                                                    : ContainerFormat::WebM;
}

void ContainerDemuxer::push_bytes(std::span<const std::uint8_t> data) {
    if (auto* mp4 = std::get_if<isobmff::IsoBmffDemuxer>(&reader_)) {
        mp4->push_bytes(data);
        refresh_mp4_streams(*mp4);
        return;
    }
    // Refused only past the reader's bound of unread input, which a host that polls never meets.
    (void)std::get<webm::WebMDemuxer>(reader_).push_bytes(data);
}

std::optional<MediaPacket> ContainerDemuxer::poll_packet() {
    if (auto* mp4 = std::get_if<isobmff::IsoBmffDemuxer>(&reader_)) return mp4->pop_sample();
    auto packet = std::get<webm::WebMDemuxer>(reader_).poll_packet();
    return packet.ok() ? std::move(*packet) : std::nullopt;
}

const std::vector<StreamInfo>& ContainerDemuxer::streams() const {
    if (const auto* webm = std::get_if<webm::WebMDemuxer>(&reader_)) return webm->streams();
    return streams_;
}

bool ContainerDemuxer::set_decryption_key(std::span<const std::uint8_t, 16> key) {
    auto* mp4 = std::get_if<isobmff::IsoBmffDemuxer>(&reader_);
    if (mp4 == nullptr) return false;
    mp4->set_decryption_key(key);
    return true;
}

bool ContainerDemuxer::clear_decryption_key() {
    auto* mp4 = std::get_if<isobmff::IsoBmffDemuxer>(&reader_);
    if (mp4 == nullptr) return false;
    mp4->clear_decryption_key();
    return true;
}

// A push of sample data leaves the track count alone and so costs no stream work.
void ContainerDemuxer::refresh_mp4_streams(const isobmff::IsoBmffDemuxer& reader) {
    const auto tracks = reader.tracks();
    if (tracks.size() == streams_.size()) return;
    std::vector<StreamInfo> rebuilt;
    rebuilt.reserve(tracks.size());
    for (const isobmff::Mp4Track& track : tracks) rebuilt.push_back(isobmff::stream_info_of(track));
    streams_ = std::move(rebuilt);
}

}  // namespace tavrinel::container::generic
