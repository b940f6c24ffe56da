#pragma once
// Helpers for the MP4 reader and cenc tests: boxes built from parts, hex text, and the committed
// fixtures.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_bytes.hpp"

namespace tavrinel::container::isobmff::testing {

using Buf = std::vector<std::uint8_t>;

inline Buf cat(std::initializer_list<Buf> parts) {
    Buf out;
    for (const Buf& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline Buf be(std::uint64_t value, int width) {
    Buf out;
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return out;
}

inline Buf text(std::string_view chars) { return Buf(chars.begin(), chars.end()); }

using tavrinel::testing::hex_bytes;

// Lower-case digits with no spaces, unlike tavrinel::testing::hex.
inline std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t byte : bytes) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
    return out;
}

inline Buf box(std::string_view type, const Buf& payload) {
    return cat({be(8 + payload.size(), 4), text(type), payload});
}

// With a 64-bit size.
inline Buf large_box(std::string_view type, const Buf& payload) {
    return cat({be(1, 4), text(type), be(16 + payload.size(), 8), payload});
}

inline Buf full_box(std::string_view type, std::uint8_t version, std::uint32_t flags, const Buf& payload) {
    return box(type, cat({Buf{version}, be(flags, 3), payload}));
}

// 'tkhd' with the track_ID where the version puts it.
inline Buf tkhd(std::uint32_t track_id, std::uint8_t version = 0) {
    const Buf times = version == 1 ? Buf(16, 0) : Buf(8, 0);
    return full_box("tkhd", version, 3, cat({times, be(track_id, 4), Buf(version == 1 ? 72 : 68, 0)}));
}

inline Buf mdhd(std::uint32_t timescale, std::uint8_t version = 0) {
    const Buf times = version == 1 ? Buf(16, 0) : Buf(8, 0);
    const Buf duration = version == 1 ? Buf(8, 0) : Buf(4, 0);
    return full_box("mdhd", version, 0, cat({times, be(timescale, 4), duration, be(0x55C4, 2), Buf(2, 0)}));
}

inline Buf hdlr(std::string_view handler) {
    return full_box("hdlr", 0, 0, cat({Buf(4, 0), text(handler), Buf(12, 0), Buf{0}}));
}

// A visual sample entry: the 78 bytes of fixed fields (width and height at 24 and 26), then the
// child boxes.
inline Buf visual_entry(std::string_view type, std::uint16_t width, std::uint16_t height, const Buf& children) {
    Buf fields(78, 0);
    fields[7] = 1;  // data_reference_index
    fields[24] = static_cast<std::uint8_t>(width >> 8);
    fields[25] = static_cast<std::uint8_t>(width);
    fields[26] = static_cast<std::uint8_t>(height >> 8);
    fields[27] = static_cast<std::uint8_t>(height);
    return box(type, cat({fields, children}));
}

// An audio sample entry: 28 bytes of fixed fields, then the child boxes.
inline Buf audio_entry(std::string_view type, const Buf& children) {
    Buf fields(28, 0);
    fields[7] = 1;
    fields[17] = 2;     // channel count
    fields[19] = 16;    // sample size
    fields[24] = 0xBB;  // 48000 << 16
    fields[25] = 0x80;
    return box(type, cat({fields, children}));
}

inline Buf stsd(const Buf& entries, std::uint32_t count = 1) {
    return full_box("stsd", 0, 0, cat({be(count, 4), entries}));
}

// A 'trak' of the usual shape around the given boxes.
inline Buf trak(const Buf& tkhd_box, const Buf& mdia_boxes, const Buf& stsd_box) {
    return box("trak", cat({tkhd_box, box("mdia", cat({mdia_boxes, box("minf", box("stbl", stsd_box))}))}));
}

using tavrinel::testing::read_file;

inline Buf fixture(const std::string& relative) { return tavrinel::testing::read_fixture(relative); }

}  // namespace tavrinel::container::isobmff::testing

// Packets as the reader hands them out, and the reader driven over one input in chunks.
#include <optional>

#include "container/isobmff/reader/isobmff_demuxer.hpp"
#include "support/chunked_push.hpp"
#include "support/framing_test_support.hpp"

namespace tavrinel::container::isobmff::testing {

// The packet's payload as a vector, for comparing with the bytes a test built.
inline Buf bytes_of(const MediaPacket& packet) { return Buf(packet.payload.span().begin(), packet.payload.span().end()); }

inline std::vector<MediaPacket> drain(IsoBmffDemuxer& reader) {
    std::vector<MediaPacket> out;
    for (;;) {
        auto polled = reader.poll_packet();
        if (!polled) {
            if (reader.stopped()) break;
            continue;
        }
        const std::optional<MediaPacket>& packet = polled.value();
        if (!packet) break;
        out.push_back(*packet);
    }
    return out;
}

// Every packet of the input pushed in chunks of that size, with the key when one is given.
inline std::vector<MediaPacket> read_packets(std::span<const std::uint8_t> input, std::size_t chunk,
                                        std::optional<std::array<std::uint8_t, 16>> key = std::nullopt) {
    IsoBmffDemuxer reader;
    if (key) reader.set_decryption_key(*key);
    std::vector<MediaPacket> out;
    tavrinel::testing::push_in_chunks(input, chunk, [&](auto piece) {
        EXPECT_TRUE(reader.push_bytes(piece).ok());
        auto more = drain(reader);
        out.insert(out.end(), more.begin(), more.end());
    });
    return out;
}

// The same, required to come out identically whatever the chunking.
inline std::vector<MediaPacket> read_packets_any_chunking(
    std::span<const std::uint8_t> input, std::optional<std::array<std::uint8_t, 16>> key = std::nullopt) {
    return tavrinel::testing::expect_chunking_invariant(
        [&](std::size_t chunk) { return read_packets(input, chunk, key); });
}

}  // namespace tavrinel::container::isobmff::testing
