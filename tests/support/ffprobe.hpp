#pragma once
// The outside oracles of the interop tests: ffprobe's view of a file's packets, ffmpeg's
// complaints while decoding it, and a private temporary directory per test. Linux only (the
// tools run through popen); paths are the tests' own, so quoting is kept simple.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrinel::testing {

// One packet as ffprobe reports it; times in the stream's time base, none for "N/A".
struct ProbedPacket {
    int stream_index = 0;
    std::optional<std::int64_t> pts;
    std::optional<std::int64_t> dts;
    std::optional<std::int64_t> duration;
    std::string flags;  // "K_", "__", "KD", ...
    std::uint64_t size = 0;
    std::optional<std::int64_t> pos;

    bool keyframe() const { return flags.find('K') != std::string::npos; }
};

// Every packet of the file in ffprobe's reading order. Throws std::runtime_error when ffprobe
// fails or prints something it cannot read.
//
// ffmpeg 5.1 leaves the durations of packets from movie fragments unset and guesses them from
// the frame rate or the audio frame size (none for AV1, VP9, Opus): within a fragment the decode
// times, which come from the file's durations, are the ones to compare.
std::vector<ProbedPacket> probe_packets(const std::filesystem::path& file);

// The fields ffprobe prints for `-show_entries <entries>` (e.g. "stream=index,duration_ts"),
// one map of key to text a section, for the sections that have the field `key`; throws like
// probe_packets.
std::vector<std::map<std::string, std::string>> probe_entries(const std::filesystem::path& file,
                                                              const std::string& entries,
                                                              const std::string& key);

// What `ffmpeg -v warning` prints while decoding every stream of the file: empty for a file that
// decodes cleanly.
std::string ffmpeg_decode_messages(const std::filesystem::path& file);

struct CommandOutput {
    int exit_code = -1;
    std::string output;  // standard output, and standard error when the command merges it
};

// Runs a shell command and collects its standard output. Throws when it cannot be started.
CommandOutput run_command(const std::string& command);

// A fresh directory under the system's temporary directory, removed with everything in it when
// this goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes the bytes to a file in the directory and returns its path.
    std::filesystem::path write(const std::string& name, std::span<const std::uint8_t> bytes) const;

private:
    std::filesystem::path path_;
};

}  // namespace tavrinel::testing
