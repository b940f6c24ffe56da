#pragma once
// EBML reading primitives: the variable-length integer (VINT) that codes element sizes and lace
// sizes, and the element ID, which keeps its length marker bits. The WebM reader builds on them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavrinel::container::webm {

class EbmlError {
public:
    enum class Kind : std::uint8_t {
        TruncatedVint = 0,  // more bytes are needed: not malformed
        ReservedVintMarker = 1,
        Unsupported = 2,
    };

    EbmlError() = default;
    static EbmlError truncated_vint() { return EbmlError(Kind::TruncatedVint); }
    static EbmlError reserved_vint_marker() { return EbmlError(Kind::ReservedVintMarker); }
    // The one feature the readers refuse: an ID whose first byte announces 5 to 8 bytes.
    static EbmlError unsupported_id_length() { return EbmlError(Kind::Unsupported); }

    Kind kind() const { return kind_; }
    // Unsupported: what is not supported.
    std::string_view feature() const;
    std::string message() const;

    friend bool operator==(const EbmlError&, const EbmlError&) = default;

private:
    explicit EbmlError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::TruncatedVint;
};

struct Vint {
    std::uint64_t value = 0;  // without the marker bit
    bool unknown = false;     // all value bits set: the size is unknown
    std::size_t length = 0;   // 1 to 8 bytes

    friend bool operator==(const Vint&, const Vint&) = default;
};

struct ElementId {
    std::uint32_t id = 0;    // with its marker bits, as the ID tables write it
    std::size_t length = 0;  // 1 to 4 bytes

    friend bool operator==(const ElementId&, const ElementId&) = default;
};

// TruncatedVint for no bytes or fewer than the first byte announces; ReservedVintMarker for a
// first byte 00.
Result<Vint, EbmlError> read_vint(std::span<const std::uint8_t> bytes);

// As read_vint, and Unsupported for a first byte 01 to 0F (an ID longer than 4 bytes).
Result<ElementId, EbmlError> read_element_id(std::span<const std::uint8_t> bytes);

struct ElementHeader {
    ElementId id;
    Vint size;
    std::size_t length() const { return id.length + size.length; }
};

// An element's ID and data size, as read_element_id and read_vint read them.
Result<ElementHeader, EbmlError> read_element_header(std::span<const std::uint8_t> bytes);

// The value of an unsigned integer element: big-endian in 0 to 8 bytes; none when longer.
std::optional<std::uint64_t> read_unsigned(std::span<const std::uint8_t> data);

// The value of a float element: a big-endian double of 8 bytes or float of 4; none otherwise.
std::optional<double> read_float(std::span<const std::uint8_t> data);

}  // namespace tavrinel::container::webm
