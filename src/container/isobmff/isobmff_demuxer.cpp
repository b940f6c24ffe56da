#include "container/isobmff/isobmff_demuxer.hpp"

#include "container/isobmff/box_walk.hpp"
#include "container/isobmff/movie_reader.hpp"
#include "container/isobmff/reader_limits.hpp"

namespace tavrinel::container::isobmff {

namespace {
// Consumed input is dropped once it is this large, or half of what is held.
constexpr std::size_t kCompactAfter = 65536;
}  // namespace

void IsoBmffDemuxer::push_bytes(std::span<const std::uint8_t> data) {
    if (halted_) return;
    input_.insert(input_.end(), data.begin(), data.end());
    walk_top_level();
    if (halted_) return;
    if (input_.size() - position_ > kMaxHeldInput) {
        halt();
        return;
    }
    compact();
}

std::optional<MediaPacket> IsoBmffDemuxer::pop_sample() {
    if (output_.empty()) return std::nullopt;
    MediaPacket packet = std::move(output_.front());
    output_.pop_front();
    return packet;
}

const TrackProtection* IsoBmffDemuxer::protection_for_track_id(std::uint32_t track_id) const {
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        if (tracks_[i].track_id == track_id) return &protections_[i];
    }
    return nullptr;
}

void IsoBmffDemuxer::set_decryption_key(std::span<const std::uint8_t, 16> key) {
    key_.emplace(key);  // destroys, and so wipes, the key it replaces
}

void IsoBmffDemuxer::clear_decryption_key() { key_.reset(); }

void IsoBmffDemuxer::walk_top_level() {
    while (!halted_) {
        const std::span<const std::uint8_t> rest(input_.data() + position_, input_.size() - position_);
        const BoxProbe probe = probe_box(rest);
        if (probe.fit == BoxFit::Malformed ||
            (probe.header && probe.header->size > kMaxHeldInput)) {
            halt();
            return;
        }
        if (probe.fit == BoxFit::Truncated) return;  // wait for more input

        const auto size = static_cast<std::size_t>(probe.header->size);
        const auto payload = rest.subspan(probe.header->header_length, size - probe.header->header_length);
        if (probe.header->type == fourcc("moov") && tracks_.empty()) read_moov(payload);
        // Every other box is skipped; 'moof' and 'mdat' are where fragment samples are read.
        position_ += size;
    }
}

void IsoBmffDemuxer::read_moov(std::span<const std::uint8_t> payload) {
    std::vector<ParsedTrack> parsed = parse_moov(payload);
    tracks_.clear();
    protections_.clear();
    tracks_.reserve(parsed.size());
    protections_.reserve(parsed.size());
    for (ParsedTrack& track : parsed) {
        tracks_.push_back(std::move(track.track));
        protections_.push_back(std::move(track.protection));
    }
}

void IsoBmffDemuxer::compact() {
    if (position_ == 0 || (position_ < kCompactAfter && 2 * position_ < input_.size())) return;
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(position_));
    base_offset_ += position_;
    position_ = 0;
}

void IsoBmffDemuxer::halt() {
    halted_ = true;
    input_.clear();
    input_.shrink_to_fit();
    position_ = 0;
}

}  // namespace tavrinel::container::isobmff
