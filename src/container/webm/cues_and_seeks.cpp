/*
 * Collects index entries from the enter, field and leave events of a walk over the file. enter()
 * opens an empty record, read_field() fills it, and leave() appends it to its list if it is
 * complete, then discards it. Fields that come while no record is open are dropped.
 */
#include "container/webm/cues_and_seeks.hpp"

#include "container/webm/ebml_ids.hpp"
#include "container/webm/ebml_reader.hpp"

namespace tavrinel::container::webm {

void CuesAndSeeks::enter(std::uint32_t element) {
    if (element == id::kCuePoint) cue_point_.emplace();
    if (element == id::kSeek) seek_.emplace();
}

void CuesAndSeeks::leave(std::uint32_t element) {
    if (element == id::kCuePoint) {
        // Both fields must have been read; a cue point with only one of them leaves no entry.
        if (cue_point_ && cue_point_->time && cue_point_->cluster_position && cues_.size() < kMaxCuePoints) {
            cues_.push_back({*cue_point_->time, *cue_point_->cluster_position});
        }
        cue_point_.reset();
    }
    if (element == id::kSeek) {
        if (seek_ && seek_->id && seek_->position && seeks_.size() < kMaxSeekEntries) {
            seeks_.push_back({*seek_->position, *seek_->id});
        }
        seek_.reset();
    }
}

void CuesAndSeeks::read_field(std::uint32_t element, std::uint32_t parent, std::span<const std::uint8_t> data) {
    switch (element) {
        case id::kSeekId:
            if (parent == id::kSeek && seek_) {
                // The payload is itself an element ID, read as a big-endian number so that it
                // compares equal to the constants in ebml_ids.hpp.
                if (const auto value = read_unsigned(data)) seek_->id = static_cast<std::uint32_t>(*value);
            }
            break;
        case id::kSeekPosition:
            if (parent == id::kSeek && seek_) seek_->position = read_unsigned(data);
            break;
        case id::kCueTime:
            if (parent == id::kCuePoint && cue_point_) cue_point_->time = read_unsigned(data);
            break;
        case id::kCueClusterPosition:
            // This field sits one master deeper than the cue time. With several track positions in
            // one cue point, the last one read wins.
            if (parent == id::kCueTrackPositions && cue_point_) cue_point_->cluster_position = read_unsigned(data);
            break;
        default: break;
    }
}

}  // namespace tavrinel::container::webm
