#pragma once
// The fragmented MP4 writer's error.

#include <cstdint>
#include <string>

namespace tavrinel::container::isobmff {

class IsoBmffError {
public:
    enum class Kind : std::uint8_t {
        InvalidTrack = 0,   // a stream id registered twice, or an unknown track
        InvalidSample = 1,  // a sample for a track id that no registered track has
        InvalidData = 2,    // malformed data; no writer operation raises it
    };

    IsoBmffError() = default;
    static IsoBmffError invalid_track() { return IsoBmffError(Kind::InvalidTrack); }
    static IsoBmffError invalid_sample() { return IsoBmffError(Kind::InvalidSample); }
    static IsoBmffError invalid_data() { return IsoBmffError(Kind::InvalidData); }

    Kind kind() const { return kind_; }
    std::string message() const;

    friend bool operator==(const IsoBmffError&, const IsoBmffError&) = default;

private:
    explicit IsoBmffError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::InvalidTrack;
};

}  // namespace tavrinel::container::isobmff
