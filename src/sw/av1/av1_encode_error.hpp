/*
 * Carries why an AV1 encode call failed, as a kind plus a detail text that only invalid_config
 * fills. Errors are made through the named factories, and message() joins both parts for display.
 */
#pragma once
// The error of the software AV1 encode session.

#include <cstdint>
#include <string>
#include <utility>

namespace tavrinel::sw::av1 {

class Av1EncodeError {
public:
    enum class Kind : std::uint8_t {
        UnsupportedInput = 0,
        InvalidConfig = 1,
        InvalidInput = 2,
        Backend = 3,
        Closed = 4,
    };

    // A default-constructed error is a Backend error with no text, equal to the one backend()
    // makes.
    Av1EncodeError() = default;
    static Av1EncodeError unsupported_input() { return Av1EncodeError(Kind::UnsupportedInput); }
    // text: what is wrong with the configuration.
    static Av1EncodeError invalid_config(std::string text) {
        Av1EncodeError error(Kind::InvalidConfig);
        error.text_ = std::move(text);
        return error;
    }
    static Av1EncodeError invalid_input() { return Av1EncodeError(Kind::InvalidInput); }
    static Av1EncodeError backend() { return Av1EncodeError(Kind::Backend); }
    static Av1EncodeError closed() { return Av1EncodeError(Kind::Closed); }

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    std::string message() const;

    // Compares the text too, so two InvalidConfig errors with different details are not equal.
    friend bool operator==(const Av1EncodeError&, const Av1EncodeError&) = default;

private:
    // Private, so outside code cannot build an InvalidConfig without giving its text.
    explicit Av1EncodeError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::Backend;
    std::string text_;
};

}  // namespace tavrinel::sw::av1
