#pragma once
// Annex B byte streams: NAL units each preceded by a start code, 00 00 00 01 or 00 00 01.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tavrinel::codec {

struct StartCode {
    std::size_t offset = 0;  // where the code begins in the searched bytes
    std::size_t length = 0;  // 3 or 4

    std::size_t end() const { return offset + length; }
};

// The first start code in the bytes. A 00 00 01 preceded by a zero byte is the 4-byte code, so
// that zero never counts as part of the unit before it. One pass, linear in the bytes searched.
std::optional<StartCode> find_start_code(std::span<const std::uint8_t> bytes);

// True when the bytes begin with a start code (not merely contain one).
bool starts_with_annex_b(std::span<const std::uint8_t> bytes);

// Walks the NAL units of an Annex B buffer. Each unit is a view of the input (which must outlive
// the iterator), at least one byte long: empty units between back-to-back start codes are
// skipped, and bytes before the first start code are not a unit.
class AnnexBNalIter {
public:
    explicit AnnexBNalIter(std::span<const std::uint8_t> input) : input_(input) {}

    std::optional<std::span<const std::uint8_t>> next();

private:
    std::span<const std::uint8_t> input_;
    std::size_t position_ = 0;  // where the next search starts
};

}  // namespace tavrinel::codec
