#pragma once
// The index elements of a WebM file as the walk hands them over: CuePoints (a time and the
// position of its Cluster) and the SeekHead's entries (an element ID and its position).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrinel::container::webm {

struct WebMCuePoint {
    std::uint64_t cue_time = 0;
    std::uint64_t cluster_position = 0;
};

struct WebMSeekEntry {
    std::uint64_t seek_position = 0;
    std::uint32_t seek_id = 0;
};

class CuesAndSeeks {
public:
    // Kept at most; later ones are passed over. Real files carry a cue point per second or so and
    // a handful of seek entries; the bounds keep a file of nothing but these small elements from
    // growing lists many times its size.
    static constexpr std::size_t kMaxCuePoints = std::size_t{1} << 20;
    static constexpr std::size_t kMaxSeekEntries = 1024;

    // A CuePoint or Seek starts or ends; other masters are ignored.
    void enter(std::uint32_t element);
    void leave(std::uint32_t element);
    // A child element, with the innermost open master.
    void read_field(std::uint32_t element, std::uint32_t parent, std::span<const std::uint8_t> data);

    std::span<const WebMCuePoint> cue_points() const { return cues_; }
    std::span<const WebMSeekEntry> seek_entries() const { return seeks_; }

private:
    struct CuePointFields {
        std::optional<std::uint64_t> time;
        std::optional<std::uint64_t> cluster_position;
    };
    struct SeekFields {
        std::optional<std::uint32_t> id;
        std::optional<std::uint64_t> position;
    };

    std::optional<CuePointFields> cue_point_;
    std::optional<SeekFields> seek_;
    std::vector<WebMCuePoint> cues_;
    std::vector<WebMSeekEntry> seeks_;
};

}  // namespace tavrinel::container::webm
