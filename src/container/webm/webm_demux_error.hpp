#pragma once
// The WebM reader's error. Input it cannot decode is not one: the reader stops for good, keeping
// what it read before (stopped()).

#include <cstdint>
#include <string>

namespace tavrinel::container::webm {

class WebMDemuxError {
public:
    enum class Kind : std::uint8_t {
        InputFull = 0,  // a push would pass the bound of unread input; poll, then push again
    };

    WebMDemuxError() = default;
    static WebMDemuxError input_full() { return WebMDemuxError(Kind::InputFull); }

    Kind kind() const { return kind_; }
    std::string message() const;

    friend bool operator==(const WebMDemuxError&, const WebMDemuxError&) = default;

private:
    explicit WebMDemuxError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::InputFull;
};

}  // namespace tavrinel::container::webm
