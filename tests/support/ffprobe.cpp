/*
 * Runs ffprobe and ffmpeg through the shell and turns what they print into values a test can
 * compare. Packet probing takes its text from run_command, lets probe_entries split it into one
 * map per line, and converts the fields with the small number helpers; decode messages skip the
 * parsing and come back as raw text. Both tool calls merge standard error into the pipe, so a
 * complaint ends up in the exception or in the returned text. TempDir is independent of this and
 * ties a directory's life to an object.
 */
#include "support/ffprobe.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <sys/wait.h>

namespace tavrinel::testing {

namespace {

// The tests' own paths: anything that would need real quoting is a mistake in the test.
std::string quoted(const std::filesystem::path& path) {
    const std::string text = path.string();
    // Inside single quotes the shell treats only another single quote specially, so spaces and `$`
    // can pass through unchanged.
    if (text.find('\'') != std::string::npos) {
        throw std::runtime_error("path with a quote: " + text);
    }
    return "'" + text + "'";
}

std::optional<std::int64_t> optional_number(const std::string& value) {
    if (value.empty() || value == "N/A") return std::nullopt;
    std::size_t used = 0;
    const long long number = std::stoll(value, &used);
    // stoll stops at the first character that is not part of the number: "12x" gives used 2
    // against a size of 3 and is refused here. Text with no leading number, or one out of range,
    // already throws inside stoll.
    if (used != value.size()) throw std::runtime_error("not a number: " + value);
    return number;
}

// The key=value pairs of one line of `-of compact=p=0`, separated by '|'.
std::map<std::string, std::string> fields_of(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '|');) {
        const auto equals = field.find('=');
        // The split is at the first '=', so "a=b=c" stores "b=c" under "a". A piece without '=' is
        // dropped, and a repeated key keeps its last value.
        if (equals != std::string::npos) fields[field.substr(0, equals)] = field.substr(equals + 1);
    }
    return fields;
}

// A missing key reads as empty text, which optional_number turns into nullopt, so absent and "N/A"
// fields look the same to callers.
std::string text(const std::map<std::string, std::string>& fields, const std::string& key) {
    const auto found = fields.find(key);
    return found == fields.end() ? std::string() : found->second;
}

std::optional<std::int64_t> number(const std::map<std::string, std::string>& fields,
                                   const std::string& key) {
    return optional_number(text(fields, key));
}

}  // namespace

CommandOutput run_command(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run: " + command);
    CommandOutput result;
    std::array<char, 4096> chunk{};
    // The pipe is drained before pclose waits for the command, which could otherwise block on a
    // full pipe.
    for (std::size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) {
        result.output.append(chunk.data(), got);
    }
    const int status = pclose(pipe);
    // pclose returns a wait status, not an exit code; if the shell did not exit normally, the
    // result is -1.
    result.exit_code = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Side data sections have their own lines, without the key.
std::vector<std::map<std::string, std::string>> probe_entries(const std::filesystem::path& file,
                                                              const std::string& entries,
                                                              const std::string& key) {
    const auto result = run_command("ffprobe -v error -show_entries " + entries +
                                    " -of compact=p=0 " + quoted(file) + " 2>&1");
    if (result.exit_code != 0) {
        throw std::runtime_error("ffprobe failed on " + file.string() + ": " + result.output);
    }
    std::vector<std::map<std::string, std::string>> lines;
    std::istringstream output(result.output);
    for (std::string line; std::getline(output, line);) {
        if (line.empty()) continue;
        // Standard error is merged in, so a line without '=' counts as a message from the tool
        // even when the exit code was 0.
        if (line.find('=') == std::string::npos) throw std::runtime_error("ffprobe said: " + line);
        auto fields = fields_of(line);
        if (fields.contains(key)) lines.push_back(std::move(fields));
    }
    return lines;
}

std::vector<ProbedPacket> probe_packets(const std::filesystem::path& file) {
    std::vector<ProbedPacket> packets;
    for (const auto& fields : probe_entries(
             file, "packet=stream_index,pts,dts,duration,size,pos,flags", "stream_index")) {
        ProbedPacket packet;
        packet.stream_index = static_cast<int>(number(fields, "stream_index").value_or(-1));
        packet.pts = number(fields, "pts");
        packet.dts = number(fields, "dts");
        packet.duration = number(fields, "duration");
        packet.flags = text(fields, "flags");
        packet.size = static_cast<std::uint64_t>(number(fields, "size").value_or(0));
        packet.pos = number(fields, "pos");
        packets.push_back(std::move(packet));
    }
    return packets;
}

std::string ffmpeg_decode_messages(const std::filesystem::path& file) {
    const auto result = run_command("ffmpeg -nostdin -hide_banner -v warning -i " + quoted(file) +
                                    " -f null - 2>&1");
    // Empty text means a clean decode to callers, so a silent failure needs some text of its own.
    if (result.exit_code != 0 && result.output.empty()) {
        return "ffmpeg exited with " + std::to_string(result.exit_code);
    }
    return result.output;
}

TempDir::TempDir() {
    std::random_device entropy;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = base / ("tavrinel-test-" + std::to_string(entropy()));
        // create_directory returns false when the directory already exists, so true means this
        // object made it and may later delete it. Other failures throw at once instead of using up
        // the attempts.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal there instead of throwing out of the
    // destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name,
                                     std::span<const std::uint8_t> bytes) const {
    const auto file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state too, so this one check covers both opening
    // and writing.
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file;
}

}  // namespace tavrinel::testing
