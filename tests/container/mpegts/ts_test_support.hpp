#pragma once
// Builders of small transport streams for the MPEG-TS tests, and comparable copies of what the
// reader hands out while its input arrives in chunks.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "container/mpegts/pes.hpp"
#include "container/mpegts/psi.hpp"
#include "container/mpegts/ts_demuxer.hpp"
#include "container/mpegts/ts_packetizer.hpp"
#include "support/chunked_push.hpp"
#include "support/framing_test_support.hpp"

namespace tavrinel::container::mpegts {

using Bytes8 = std::vector<std::uint8_t>;

inline void append(Bytes8& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A PSI section on a PID, after a zero pointer_field, in as many packets as it needs.
inline Bytes8 section_packets(std::uint16_t pid, std::span<const std::uint8_t> section,
                              std::uint8_t counter = 0) {
    Bytes8 payload = {0x00};
    append(payload, section);
    Bytes8 out;
    packetize_ts(pid, counter, payload, false, out);
    return out;
}

// A PAT whose entries are {program_number, PID} pairs, in order.
inline Bytes8 pat_section(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> programs) {
    Bytes8 body = {0x00, 0x01, 0xC1, 0x00, 0x00};
    for (const auto& [number, pid] : programs) {
        body.insert(body.end(),
                    {static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number),
                     static_cast<std::uint8_t>(0xE0 | pid >> 8), static_cast<std::uint8_t>(pid)});
    }
    return build_psi_section(kPatTableId, body);
}

struct PmtEntry {
    std::uint8_t stream_type = 0;
    std::uint16_t pid = 0;
    Bytes8 descriptors;
};

inline Bytes8 pmt_section(std::uint16_t program_number, const std::vector<PmtEntry>& entries) {
    Bytes8 body = {static_cast<std::uint8_t>(program_number >> 8),
                   static_cast<std::uint8_t>(program_number),
                   0xC1,
                   0x00,
                   0x00,
                   0xE1,
                   0x00,
                   0xF0,
                   0x00};
    for (const PmtEntry& e : entries) {
        body.insert(body.end(), {e.stream_type, static_cast<std::uint8_t>(0xE0 | e.pid >> 8),
                                 static_cast<std::uint8_t>(e.pid),
                                 static_cast<std::uint8_t>(0xF0 | e.descriptors.size() >> 8),
                                 static_cast<std::uint8_t>(e.descriptors.size())});
        append(body, e.descriptors);
    }
    return build_psi_section(kPmtTableId, body);
}

// PAT (program 1 on 0x1000) and PMT packets for the given entries.
inline Bytes8 tables(const std::vector<PmtEntry>& entries) {
    Bytes8 out = section_packets(0x0000, pat_section({{1, 0x1000}}));
    append(out, section_packets(0x1000, pmt_section(1, entries)));
    return out;
}

// A PES packet with a PTS (and a DTS when given), cut into packets on the PID.
inline Bytes8 pes_packets(std::uint16_t pid, std::span<const std::uint8_t> data, std::int64_t pts,
                          std::optional<std::int64_t> dts = std::nullopt, bool keyframe = false,
                          std::uint8_t counter = 0) {
    const PesHeader header =
        build_pes_header(0xE0, data.size(), pts, dts.has_value(), dts.value_or(0));
    Bytes8 pes(header.span().begin(), header.span().end());
    append(pes, data);
    Bytes8 out;
    packetize_ts(pid, counter, pes, keyframe, out);
    return out;
}

// One packet with the four header bytes given and the rest `fill`.
inline Bytes8 raw_packet(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                         std::span<const std::uint8_t> rest = {}, std::uint8_t fill = 0xFF) {
    Bytes8 out = {kSyncByte, b1, b2, b3};
    append(out, rest);
    EXPECT_LE(out.size(), kTsPacketSize);
    out.resize(kTsPacketSize, fill);
    return out;
}

// One packet with its payload at the end, after an adaptation field of stuffing (with the flags
// byte given) when the payload is shorter than 184 bytes.
inline Bytes8 stuffed_packet(std::uint8_t b1, std::uint8_t b2, std::uint8_t counter,
                             std::span<const std::uint8_t> payload, std::uint8_t flags = 0x00) {
    EXPECT_LE(payload.size(), kTsPacketSize - 4);
    const std::size_t adaptation = kTsPacketSize - 4 - payload.size();
    Bytes8 out = {kSyncByte, b1, b2,
                  static_cast<std::uint8_t>((adaptation > 0 ? 0x30 : 0x10) | counter)};
    if (adaptation >= 1) out.push_back(static_cast<std::uint8_t>(adaptation - 1));
    if (adaptation >= 2) out.push_back(flags);
    out.resize(4 + adaptation, 0xFF);
    append(out, payload);
    return out;
}

// An access unit's bytes: a counting pattern of the given size.
inline Bytes8 access_unit(std::size_t size, std::uint8_t first = 1) {
    Bytes8 out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}

// A PES packet as the reader hands it out, from the fields the tests name.
inline TsPesPacket pes(std::uint16_t pid, std::uint64_t pts, std::optional<std::uint64_t> dts,
                       bool key, std::span<const std::uint8_t> payload) {
    return {pts, dts, Bytes::copy_of(payload), pid, key};
}

inline void PrintTo(const TsPesPacket& p, std::ostream* os) {
    *os << "{PID " << p.pid << " pts " << p.pts;
    if (p.dts) *os << " dts " << *p.dts;
    *os << (p.keyframe ? " key " : " ") << testing::hex(p.payload.span()) << "}";
}

// What a reader gave for one input: the polled packets, the errors met (in order), the packets
// of finish, and its stream list at the end.
struct TsReadout {
    std::vector<TsPesPacket> packets;
    std::vector<TsError::Kind> errors;
    std::vector<TsPesPacket> finished;
    std::vector<TsStream> streams;

    friend bool operator==(const TsReadout&, const TsReadout&) = default;
};

inline void PrintTo(const TsReadout& r, std::ostream* os) {
    *os << r.packets.size() << " packets, " << r.errors.size() << " errors, " << r.finished.size()
        << " finished, " << r.streams.size() << " streams";
}

inline void drain(TsDemuxer& reader, TsReadout& out) {
    for (;;) {
        auto polled = reader.poll_pes();
        if (!polled.ok()) {
            out.errors.push_back(polled.error().kind());
            continue;
        }
        if (!polled.value()) return;
        out.packets.push_back(std::move(*polled.value()));
    }
}

inline TsReadout read_ts_in_chunks(std::span<const std::uint8_t> input, std::size_t chunk) {
    TsDemuxer reader;
    TsReadout out;
    testing::push_in_chunks(input, chunk, [&](std::span<const std::uint8_t> piece) {
        EXPECT_TRUE(reader.push_bytes(piece).ok());
        drain(reader, out);
    });
    drain(reader, out);
    out.finished = reader.finish();
    out.streams = reader.streams();
    return out;
}

// read_ts_in_chunks for every chunk size, which must all agree; returns the common readout.
inline TsReadout read_ts(std::span<const std::uint8_t> input) {
    return testing::expect_chunking_invariant(
        [&](std::size_t chunk) { return read_ts_in_chunks(input, chunk); });
}

}  // namespace tavrinel::container::mpegts
