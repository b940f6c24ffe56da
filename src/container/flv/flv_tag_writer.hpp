#pragma once
// The FLV format layer's writing side: the file header, then tags, appended to a byte buffer.

#include <cstdint>
#include <span>
#include <vector>

#include "container/flv/flv_error.hpp"
#include "container/flv/flv_tag.hpp"
#include "core/result.hpp"

namespace tavrinel::container::flv {

class FlvTagWriter {
public:
    // Appends the 9-byte header and PreviousTagSize0. Each call appends another header.
    void write_header(bool has_audio, bool has_video, std::vector<std::uint8_t>& out);

    // Appends one tag whose data is `prefix` followed by `body` (the codec bytes that precede a
    // payload, then the payload), so the payload is copied once. Refused before the header, and
    // when the data does not fit DataSize; a refused tag appends nothing.
    Status<FlvError> write_tag(FlvTagType type, std::uint32_t timestamp,
                               std::span<const std::uint8_t> prefix,
                               std::span<const std::uint8_t> body,
                               std::vector<std::uint8_t>& out) const;

    bool header_written() const { return header_written_; }

private:
    bool header_written_ = false;
};

}  // namespace tavrinel::container::flv
