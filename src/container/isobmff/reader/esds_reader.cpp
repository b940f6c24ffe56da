/*
 * Walks nested tag-and-size descriptors from the outside in, each search confined to the body the
 * previous one returned, so an inner size cannot reach past its parent. Nothing is copied: the
 * result is a span into the caller's bytes and is valid only as long as they are. Running out of
 * bytes in a header or a fixed field ends the walk with nullopt.
 */
#include "container/isobmff/reader/esds_reader.hpp"

#include <algorithm>

#include "core/byte_reader.hpp"

namespace tavrinel::container::isobmff {

namespace {


constexpr std::uint8_t kEsDescriptor = 0x03;
constexpr std::uint8_t kDecoderConfig = 0x04;
constexpr std::uint8_t kDecoderSpecificInfo = 0x05;
constexpr std::size_t kDecoderConfigFields = 13;  // object type, stream type, buffer, bitrates

struct Descriptor {
    std::uint8_t tag = 0;
    std::span<const std::uint8_t> body;
};

// The next descriptor; its body is cut at the end of what remains.
std::optional<Descriptor> next_descriptor(ByteReader& cursor) {
    const auto tag = cursor.u8();
    if (!tag) return std::nullopt;
    std::uint64_t size = 0;
    // Seven bits per byte, high bit set while more follow: 0x81 0x05 gives 1 << 7 | 5 = 133. A
    // fourth byte ends the size even if its high bit is set.
    for (int i = 0; i < 4; ++i) {
        const auto byte = cursor.u8();
        if (!byte) return std::nullopt;
        size = size << 7 | (*byte & 0x7F);
        if ((*byte & 0x80) == 0) break;
    }
    const auto body = cursor.take(std::min<std::uint64_t>(size, cursor.remaining()));
    return Descriptor{*tag, *body};
}

// The body of the first descriptor with that tag among those that follow.
std::optional<std::span<const std::uint8_t>> find_descriptor(ByteReader cursor, std::uint8_t tag) {
    // Compares siblings only, never looking inside a body. Each pass consumes at least a tag and a
    // size byte, so empty descriptors cannot stall the loop.
    while (const auto descriptor = next_descriptor(cursor)) {
        if (descriptor->tag == tag) return descriptor->body;
    }
    return std::nullopt;
}

// ES_ID, then flags that announce optional fields before the sub-descriptors.
std::optional<std::span<const std::uint8_t>> es_descriptor_children(std::span<const std::uint8_t> body) {
    ByteReader cursor(body);
    if (!cursor.take(2)) return std::nullopt;
    const auto flags = cursor.u8();
    if (!flags) return std::nullopt;
    // The optional fields must be skipped in this order, as each one's position depends on those
    // before it. With flags 0xA0 the children start at byte 2 + 1 + 2 + 2 = 7.
    if ((*flags & 0x80) != 0 && !cursor.take(2)) return std::nullopt;  // dependsOn_ES_ID
    if ((*flags & 0x40) != 0) {                                        // URL
        const auto length = cursor.u8();
        if (!length || !cursor.take(*length)) return std::nullopt;
    }
    if ((*flags & 0x20) != 0 && !cursor.take(2)) return std::nullopt;  // OCR_ES_Id
    return cursor.rest();
}

}  // namespace

std::optional<std::span<const std::uint8_t>> audio_specific_config(std::span<const std::uint8_t> esds) {
    ByteReader after_flags(esds);
    if (!after_flags.take(4)) return std::nullopt;
    const auto es = find_descriptor(after_flags, kEsDescriptor);
    if (!es) return std::nullopt;
    const auto es_children = es_descriptor_children(*es);
    if (!es_children) return std::nullopt;
    const auto config = find_descriptor(ByteReader(*es_children), kDecoderConfig);
    // A body of exactly 13 bytes passes, and the search below then finds nothing in the empty
    // remainder. The check also keeps subspan within bounds.
    if (!config || config->size() < kDecoderConfigFields) return std::nullopt;
    const auto info = find_descriptor(ByteReader(config->subspan(kDecoderConfigFields)),
                                      kDecoderSpecificInfo);
    if (!info || info->empty()) return std::nullopt;
    return info;
}

}  // namespace tavrinel::container::isobmff
