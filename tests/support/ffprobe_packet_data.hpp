#pragma once
// ffprobe's view of each packet with its bytes, and of which PID carries each stream of a
// transport stream, beside the packets of support/ffprobe.hpp. Linux only, as the tool is.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ffprobe.hpp"

namespace tavrinel::testing {

struct ProbedPacketData {
    int stream_index = 0;
    std::optional<std::int64_t> pts;
    std::optional<std::int64_t> dts;
    bool keyframe = false;
    std::vector<std::uint8_t> data;
};

namespace detail {

inline std::string probe_output(const std::filesystem::path& file, const std::string& options) {
    const std::string text = file.string();
    if (text.find('\'') != std::string::npos)
        throw std::runtime_error("path with a quote: " + text);
    const auto result = run_command("ffprobe -v error " + options + " '" + text + "' 2>&1");
    if (result.exit_code != 0)
        throw std::runtime_error("ffprobe failed on " + text + ": " + result.output);
    return result.output;
}

inline std::optional<std::int64_t> number_or_none(const std::string& value) {
    if (value.empty() || value == "N/A") return std::nullopt;
    return std::stoll(value);
}

// "00000010: b0ff 18c0 0080 ...  text": the hexadecimal groups between the offset and the text.
inline void append_dump_line(const std::string& line, std::vector<std::uint8_t>& out) {
    std::istringstream groups(line.substr(line.find(':') + 1));
    for (std::string group; groups >> group;) {
        if (group.size() % 2 != 0 ||
            group.find_first_not_of("0123456789abcdef") != std::string::npos)
            break;
        for (std::size_t i = 0; i < group.size(); i += 2) {
            out.push_back(static_cast<std::uint8_t>(std::stoul(group.substr(i, 2), nullptr, 16)));
        }
        if (groups.peek() == ' ') {
            groups.get();
            if (groups.peek() == ' ') break;  // two spaces: the text column follows
        }
    }
}

}  // namespace detail

// Every packet in ffprobe's reading order, with its bytes.
inline std::vector<ProbedPacketData> probe_packet_data(const std::filesystem::path& file) {
    const std::string output = detail::probe_output(
        file, "-show_data -show_entries packet=stream_index,pts,dts,flags,data -of default");
    std::vector<ProbedPacketData> packets;
    bool in_data = false;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line == "[PACKET]") {
            packets.emplace_back();
            in_data = false;
            continue;
        }
        if (packets.empty() || line.empty() || line[0] == '[') {
            in_data = false;
            continue;
        }
        ProbedPacketData& p = packets.back();
        if (in_data && line.find(':') == 8) {
            detail::append_dump_line(line, p.data);
            continue;
        }
        in_data = false;
        const auto equals = line.find('=');
        if (equals == std::string::npos) throw std::runtime_error("ffprobe said: " + line);
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "stream_index") p.stream_index = std::stoi(value);
        if (key == "pts") p.pts = detail::number_or_none(value);
        if (key == "dts") p.dts = detail::number_or_none(value);
        if (key == "flags") p.keyframe = value.find('K') != std::string::npos;
        if (key == "data") in_data = true;
    }
    return packets;
}

struct ProbedTsStream {
    int index = 0;
    std::uint16_t pid = 0;
    std::string codec_name;
};

// The streams of a transport stream with the PID each comes on, by index. (ffprobe lists each
// stream under its program as well; those repeats are left out.)
inline std::vector<ProbedTsStream> probe_ts_streams(const std::filesystem::path& file) {
    const std::string output =
        detail::probe_output(file, "-show_entries stream=index,id,codec_name -of compact=p=0");
    std::vector<ProbedTsStream> streams;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        ProbedTsStream s;
        std::istringstream fields(line);
        for (std::string pair; std::getline(fields, pair, '|');) {
            const auto equals = pair.find('=');
            if (equals == std::string::npos) throw std::runtime_error("ffprobe said: " + line);
            const std::string key = pair.substr(0, equals);
            const std::string value = pair.substr(equals + 1);
            if (key == "index") s.index = std::stoi(value);
            if (key == "id") s.pid = static_cast<std::uint16_t>(std::stoul(value, nullptr, 16));
            if (key == "codec_name") s.codec_name = value;
        }
        if (static_cast<std::size_t>(s.index) == streams.size()) streams.push_back(s);
    }
    return streams;
}

}  // namespace tavrinel::testing
