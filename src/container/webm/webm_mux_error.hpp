#pragma once
// The WebM writer's error: a refused track or frame. The call that fails writes nothing.

#include <cstdint>
#include <string>

namespace tavrinel::container::webm {

class WebMMuxError {
public:
    enum class Kind : std::uint8_t {
        TrackNumberZero = 0,
        DuplicateTrackNumber = 1,
        UnregisteredTrackNumber = 2,  // also the error of push_laced_frames
        EmptyLace = 3,
        TooManyLacedFrames = 4,
        TimecodeOutOfRange = 5,  // more than 32768 units before 0, or out of range once converted
        ZeroTimeBase = 6,        // a track whose times would all read back as 0
    };

    WebMMuxError() = default;
    static WebMMuxError track_number_zero() { return WebMMuxError(Kind::TrackNumberZero, 0); }
    static WebMMuxError duplicate_track_number(std::uint64_t track_number) {
        return WebMMuxError(Kind::DuplicateTrackNumber, track_number);
    }
    static WebMMuxError unregistered_track_number(std::uint64_t track_number) {
        return WebMMuxError(Kind::UnregisteredTrackNumber, track_number);
    }
    static WebMMuxError empty_lace() { return WebMMuxError(Kind::EmptyLace, 0); }
    static WebMMuxError too_many_laced_frames(std::uint64_t count) {
        return WebMMuxError(Kind::TooManyLacedFrames, count);
    }
    static WebMMuxError timecode_out_of_range() { return WebMMuxError(Kind::TimecodeOutOfRange, 0); }
    static WebMMuxError zero_time_base() { return WebMMuxError(Kind::ZeroTimeBase, 0); }

    Kind kind() const { return kind_; }
    // DuplicateTrackNumber and UnregisteredTrackNumber: the TrackNumber.
    std::uint64_t track_number() const { return number_; }
    // TooManyLacedFrames: how many payloads were given.
    std::uint64_t count() const { return number_; }
    std::string message() const;

    friend bool operator==(const WebMMuxError&, const WebMMuxError&) = default;

private:
    WebMMuxError(Kind kind, std::uint64_t number) : kind_(kind), number_(number) {}

    Kind kind_ = Kind::TrackNumberZero;
    std::uint64_t number_ = 0;
};

}  // namespace tavrinel::container::webm
