#pragma once
// The FLV format layer's error, shared by the tag writer and the tag reader.

#include <cstdint>
#include <string>

namespace tavrinel::container::flv {

class FlvError {
public:
    enum class Kind : std::uint8_t {
        BadSignature = 0,
        UnknownTagType = 1,
        DataTooLarge = 2,
        TagBeforeHeader = 3,
        // A push that would leave the reader holding more unread bytes than it accepts.
        InputLimit = 4,
    };

    FlvError() = default;
    static FlvError bad_signature() { return FlvError(Kind::BadSignature, 0); }
    static FlvError unknown_tag_type(std::uint8_t tag_type) {
        return FlvError(Kind::UnknownTagType, tag_type);
    }
    static FlvError data_too_large(std::uint64_t length) {
        return FlvError(Kind::DataTooLarge, length);
    }
    static FlvError tag_before_header() { return FlvError(Kind::TagBeforeHeader, 0); }
    static FlvError input_limit(std::uint64_t unread_bytes) {
        return FlvError(Kind::InputLimit, unread_bytes);
    }

    Kind kind() const { return kind_; }
    // UnknownTagType: the type byte read.
    std::uint8_t tag_type() const { return static_cast<std::uint8_t>(value_); }
    // DataTooLarge: the length of the refused tag data; InputLimit: the unread bytes the refused
    // push would have left.
    std::uint64_t length() const { return value_; }
    std::string message() const;

    friend bool operator==(const FlvError&, const FlvError&) = default;

private:
    FlvError(Kind kind, std::uint64_t value) : kind_(kind), value_(value) {}

    Kind kind_ = Kind::BadSignature;
    std::uint64_t value_ = 0;
};

}  // namespace tavrinel::container::flv
