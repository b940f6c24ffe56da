/*
 * Asks ffprobe for a fixed set of stream fields and parses each printed line into one
 * ProbedStream. The command goes through run_command with standard error merged, so a failing exit
 * code or a line piece without '=' becomes an exception that carries the tool's own words.
 */
#pragma once
// ffprobe's view of a file's streams, beside the packets of support/ffprobe.hpp: which stream
// index is video and which audio, its time base, rate and channels. Linux only, as the tool is.

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ffprobe.hpp"

namespace tavrinel::testing {

// A field the line does not carry keeps its zero or empty default, so a stream printed without a
// sample rate reads as 0.
struct ProbedStream {
    int index = 0;
    std::string codec_type;  // "video", "audio"
    std::string codec_name;  // "h264", "aac", "mp3"
    std::int64_t time_base_num = 0;
    std::int64_t time_base_den = 0;
    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 0;
};

inline std::vector<ProbedStream> probe_streams(const std::filesystem::path& file) {
    const auto result = run_command(
        "ffprobe -v error -show_entries "
        "stream=index,codec_type,codec_name,time_base,sample_rate,channels -of compact=p=0 '" +
        file.string() + "' 2>&1");
    if (result.exit_code != 0) {
        throw std::runtime_error("ffprobe failed on " + file.string() + ": " + result.output);
    }
    std::vector<ProbedStream> streams;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        ProbedStream stream;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '|');) {
            const auto equals = field.find('=');
            if (equals == std::string::npos) throw std::runtime_error("ffprobe said: " + line);
            const std::string key = field.substr(0, equals);
            const std::string value = field.substr(equals + 1);
            if (key == "index") stream.index = std::stoi(value);
            if (key == "codec_type") stream.codec_type = value;
            if (key == "codec_name") stream.codec_name = value;
            // The conversion sits in a lambda so that it runs only for the numeric keys; applied
            // to a value such as "h264", stoul would throw.
            const auto number = [&] { return static_cast<std::uint32_t>(std::stoul(value)); };
            if (key == "sample_rate") stream.sample_rate = number();
            if (key == "channels") stream.channels = number();
            if (key == "time_base") {
                // "1/90000" has its slash at position 1, giving numerator 1 and denominator 90000.
                const auto slash = value.find('/');
                stream.time_base_num = std::stoll(value.substr(0, slash));
                stream.time_base_den = std::stoll(value.substr(slash + 1));
            }
        }
        // Entries stay in the order printed, and index holds the tool's number, not the position
        // in this vector.
        streams.push_back(stream);
    }
    return streams;
}

}  // namespace tavrinel::testing
