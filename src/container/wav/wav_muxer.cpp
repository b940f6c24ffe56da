/*
 * Gathers sample bytes and writes the header only at the end, when the data size it needs is
 * known. Each push checks the total before appending, which lets finish narrow the size to 32 bits
 * and add to it without overflow.
 */
#include "container/wav/wav_muxer.hpp"

#include <algorithm>
#include <string_view>

#include "core/byte_writer.hpp"
#include "core/fault.hpp"

namespace tavrinel::container::wav {
namespace {

constexpr std::size_t kHeaderSize = 44;
constexpr std::uint32_t kFmtChunkSize = 16;

}  // namespace

Status<WavError> WavMuxer::push_packet(std::span<const std::uint8_t> bytes) {
    TAV_CHECK(!spent_);
    if (!data_fits(data_.size(), bytes.size())) return Err{WavError::data_too_large()};
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return {};
}

Bytes WavMuxer::finish() {
    TAV_CHECK(!spent_);
    spent_ = true;
    const auto data_size = static_cast<std::uint32_t>(data_.size());  // kept below 2^32 by push
    // Odd data gets one zero byte after it, counted in the RIFF size but not in the data size: 3
    // bytes give sizes 40 and 3 and a 48-byte file.
    const std::uint32_t pad = data_size % 2;
    std::vector<std::uint8_t> file;
    file.reserve(kHeaderSize + data_.size() + pad);
    ByteWriter out(file);
    const auto tag = [&](std::string_view text) {
        for (const char c : text) out.u8(static_cast<std::uint8_t>(c));
    };
    tag("RIFF");
    out.le32(36 + data_size + pad);
    tag("WAVE");
    tag("fmt ");
    out.le32(kFmtChunkSize);
    out.le16(format_.format_tag());
    out.le16(format_.channels);
    out.le32(format_.sample_rate);
    out.le32(format_.byte_rate());
    out.le16(format_.block_align());
    out.le16(format_.bits_per_sample);
    tag("data");
    out.le32(data_size);
    TAV_CHECK(out.size() == kHeaderSize);
    out.bytes(data_);
    out.zeros(pad);
    data_ = {};
    return Bytes::adopt(std::move(file));
}

}  // namespace tavrinel::container::wav
