#include "container/wav/wav_muxer.hpp"

#include <algorithm>
#include <string_view>

#include "core/fault.hpp"

namespace tavrinel::container::wav {
namespace {

constexpr std::size_t kHeaderSize = 44;
constexpr std::uint32_t kFmtChunkSize = 16;

class LittleEndianWriter {
public:
    explicit LittleEndianWriter(std::span<std::uint8_t> bytes) : bytes_(bytes) {}

    void tag(std::string_view text) {
        for (const char c : text) put(static_cast<std::uint8_t>(c), 1);
    }
    void u16(std::uint16_t value) { put(value, 2); }
    void u32(std::uint32_t value) { put(value, 4); }

private:
    void put(std::uint32_t value, std::size_t width) {
        TAV_CHECK(width <= bytes_.size() - at_);
        for (std::size_t i = 0; i < width; ++i) {
            bytes_[at_++] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }

    std::span<std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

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
    const std::uint32_t pad = data_size % 2;
    std::vector<std::uint8_t> file(kHeaderSize + data_.size() + pad);
    LittleEndianWriter header(std::span<std::uint8_t>(file).first(kHeaderSize));
    header.tag("RIFF");
    header.u32(36 + data_size + pad);
    header.tag("WAVE");
    header.tag("fmt ");
    header.u32(kFmtChunkSize);
    header.u16(format_.format_tag());
    header.u16(format_.channels);
    header.u32(format_.sample_rate);
    header.u32(format_.byte_rate());
    header.u16(format_.block_align());
    header.u16(format_.bits_per_sample);
    header.tag("data");
    header.u32(data_size);
    std::ranges::copy(data_, file.begin() + static_cast<std::ptrdiff_t>(kHeaderSize));
    data_ = {};
    return Bytes::adopt(std::move(file));
}

}  // namespace tavrinel::container::wav
