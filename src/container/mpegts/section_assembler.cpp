/*
 * Manages the bytes behind feed and drain: they collect at the end of partial_, whole sections
 * leave from its front, and assembling_ tells whether continuation bytes are wanted.
 */
#include "container/mpegts/section_assembler.hpp"

#include "core/byte_reader.hpp"

namespace tavrinel::container::mpegts {

void SectionAssembler::reset() {
    partial_.clear();
    assembling_ = false;
}

void SectionAssembler::append(std::span<const std::uint8_t> bytes) {
    partial_.insert(partial_.end(), bytes.begin(), bytes.end());
}

std::size_t SectionAssembler::front_section_size() const {
    if (partial_.size() < 3) return 0;
    return 3 + std::size_t{load_be16(partial_, 1) & 0x0FFFu};  // section_length
}

void SectionAssembler::pop_front(std::size_t count) {
    partial_.erase(partial_.begin(), partial_.begin() + static_cast<std::ptrdiff_t>(count));
    // Leftover bytes may begin another section, so assembling continues only with them.
    if (partial_.empty()) assembling_ = false;
}

}  // namespace tavrinel::container::mpegts
