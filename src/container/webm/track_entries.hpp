#pragma once
// The TrackEntries of a WebM file, read field by field as the walk hands them over, and the
// tracks they describe. A TrackEntry whose TrackNumber is already described replaces that
// description (files and live streams repeat their Tracks), so the list holds one track per number.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "container/webm/webm_track.hpp"
#include "core/bytes.hpp"

namespace tavrinel::container::webm {

// The fields of the TrackEntry being read, each absent until read.
struct TrackEntryFields {
    std::optional<std::uint64_t> number;
    std::optional<std::uint8_t> type;
    std::optional<std::string> codec_id;
    std::optional<Bytes> codec_private;
    std::uint32_t pixel_width = 0;
    std::uint32_t pixel_height = 0;
    std::optional<double> sampling_frequency;
    std::optional<std::uint32_t> channels;
};

class TrackEntries {
public:
    // Tracks kept at most; later new numbers are passed over. Real files carry a handful; the
    // bound keeps a file of nothing but small TrackEntries from growing a list many times its size.
    static constexpr std::size_t kMaxTracks = 1024;

    // A TrackEntry starts: a previous unfinished one is dropped.
    void begin_entry();
    // A child of the TrackEntry being read, with the innermost open master; ignored when none is
    // being read.
    void read_field(std::uint32_t element, std::uint32_t parent, std::span<const std::uint8_t> data);
    // The TrackEntry ends: kept when it has a TrackNumber and a CodecID. True when the list changed.
    bool end_entry();

    // In the order their first TrackEntry ended.
    std::span<const WebMTrack> tracks() const { return tracks_; }

private:
    std::optional<TrackEntryFields> entry_;
    std::vector<WebMTrack> tracks_;
};

}  // namespace tavrinel::container::webm
