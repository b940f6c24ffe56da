#pragma once
// Every capture backend names its devices in one vocabulary: a tag and the backend's native
// identifier, with the text form "<prefix><native identifier>".

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavrinel::device {

class DeviceIdError {
public:
    explicit DeviceIdError(std::string text) : text_(std::move(text)) {}
    // The whole text that failed to parse.
    const std::string& text() const { return text_; }
    std::string message() const { return "unrecognized device id tag prefix: " + text_; }
    friend bool operator==(const DeviceIdError&, const DeviceIdError&) = default;

private:
    std::string text_;
};

class DeviceId {
public:
    enum class Tag : std::uint8_t {
        Wasapi = 0,      // an MMDevice endpoint identifier
        MfSymlink = 1,   // a Media Foundation video capture source's symbolic link
        DxgiOutput = 2,  // a DXGI output's device name
        PipeWire = 3,    // parsed and printed only; no backend here accepts it
    };

    DeviceId(Tag tag, std::string native) : tag_(tag), native_(std::move(native)) {}

    // The first prefix the text begins with (byte for byte, case-sensitive, colon included)
    // decides the tag; the rest, possibly empty, is the native identifier.
    static Result<DeviceId, DeviceIdError> parse(std::string_view text);

    Tag tag() const { return tag_; }
    // Owned UTF-8, possibly empty.
    const std::string& native() const { return native_; }
    // The prefix immediately followed by the native identifier.
    std::string text() const;

    static std::string_view prefix(Tag tag);

    friend bool operator==(const DeviceId&, const DeviceId&) = default;

private:
    Tag tag_;
    std::string native_;
};

}  // namespace tavrinel::device
