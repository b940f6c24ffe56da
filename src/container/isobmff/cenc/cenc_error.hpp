#pragma once
// Why a protected sample could not be decrypted. The reader hands such a sample out with its
// discard flag set and shows the text nowhere; the texts are for tests and diagnostics.

#include <cstdint>
#include <string>

namespace tavrinel::container::isobmff {

class CencError {
public:
    enum class Kind : std::uint8_t {
        SubsampleOverrun = 0,
        BadPattern = 1,
        BadKeyOrIv = 2,
    };

    CencError() = default;
    static CencError subsample_overrun() { return CencError(Kind::SubsampleOverrun); }
    static CencError bad_pattern() { return CencError(Kind::BadPattern); }
    static CencError bad_key_or_iv() { return CencError(Kind::BadKeyOrIv); }

    Kind kind() const { return kind_; }
    std::string message() const;

    friend bool operator==(const CencError&, const CencError&) = default;

private:
    explicit CencError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::SubsampleOverrun;
};

}  // namespace tavrinel::container::isobmff
