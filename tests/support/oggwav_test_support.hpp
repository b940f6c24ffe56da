#pragma once
// Helpers for the Ogg and WAV tests: committed fixtures, hex text, comparable copies of packets
// and stream descriptions, and the packet lists ffprobe reported for the fixtures.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/media_packet.hpp"
#include "core/stream_info.hpp"
#include "support/test_bytes.hpp"

namespace tavrinel::testing::oggwav {

using tavrinel::testing::hex;
using tavrinel::testing::hex_bytes;
using tavrinel::testing::read_fixture;
using tavrinel::testing::to_vector;

struct Stream {
    StreamKind kind = StreamKind::Video;
    Codec codec = Codec::H264;
    std::uint32_t stream_id = 0;
    TimeBase time_base;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::vector<std::uint8_t> config;

    friend bool operator==(const Stream&, const Stream&) = default;
};

inline Stream stream_of(const StreamInfo& info) {
    return {info.kind,
            info.codec,
            info.stream_id,
            info.time_base,
            info.sample_rate,
            info.channels,
            to_vector(info.codec_config.span())};
}

inline void PrintTo(const Stream& s, std::ostream* os) {
    *os << "{" << (s.kind == StreamKind::Audio ? "audio" : "video") << " codec "
        << static_cast<int>(s.codec) << " stream " << s.stream_id << " time base "
        << s.time_base.num << "/" << s.time_base.den << " rate " << s.sample_rate << " channels "
        << s.channels << " config " << hex(s.config) << "}";
}

// One line of a fixture's .packets file: what ffprobe reported for a packet.
struct ProbeLine {
    std::int64_t pts = 0;
    std::int64_t duration = 0;
    std::size_t size = 0;
};

// A fixture's .packets file: "pts,duration,size" a line.
inline std::vector<ProbeLine> recorded_probe(const std::string& relative) {
    const auto text = read_fixture(relative);
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::vector<ProbeLine> probe;
    for (std::string line; std::getline(lines, line);) {
        ProbeLine entry;
        char comma1 = 0;
        char comma2 = 0;
        std::istringstream fields(line);
        if (!(fields >> entry.pts >> comma1 >> entry.duration >> comma2 >> entry.size) ||
            comma1 != ',' || comma2 != ',') {
            ADD_FAILURE() << relative << ": unreadable line " << line;
            return {};
        }
        probe.push_back(entry);
    }
    return probe;
}

}  // namespace tavrinel::testing::oggwav
