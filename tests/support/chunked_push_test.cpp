// The chunking helper itself: it splits faithfully and it catches a reader that depends on the
// chunking.

#include "support/chunked_push.hpp"

#include <gtest/gtest-spi.h>

#include <numeric>
#include <string>
#include <vector>

namespace tavrinel::testing {
namespace {

std::vector<std::uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

// A line reader: emits each complete '\n'-terminated line.
std::vector<std::string> read_lines(std::span<const std::uint8_t> input, std::size_t chunk,
                                    bool forget_partial_line) {
    std::vector<std::string> lines;
    std::string pending;
    push_in_chunks(input, chunk, [&](std::span<const std::uint8_t> piece) {
        if (forget_partial_line) pending.clear();  // the bug: loses a line split across pushes
        for (const std::uint8_t byte : piece) {
            if (byte == '\n') {
                lines.push_back(pending);
                pending.clear();
            } else {
                pending.push_back(static_cast<char>(byte));
            }
        }
    });
    return lines;
}

TEST(ChunkedPush, PiecesCoverTheInputInOrder) {
    std::vector<std::uint8_t> input(10000);
    std::iota(input.begin(), input.end(), 0);
    for (const std::size_t chunk : kChunkSizes) {
        std::vector<std::uint8_t> joined;
        std::size_t largest = 0;
        push_in_chunks(input, chunk, [&](std::span<const std::uint8_t> piece) {
            largest = std::max(largest, piece.size());
            joined.insert(joined.end(), piece.begin(), piece.end());
        });
        EXPECT_EQ(joined, input);
        EXPECT_EQ(largest, chunk == kWhole ? input.size() : chunk);
    }
    int calls = 0;
    push_in_chunks({}, 3, [&](auto) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(ChunkedPush, SoundReaderPassesAndChunkDependentReaderFails) {
    const auto input = text("first\nsecond line\nthird\n");
    const auto lines = expect_chunking_invariant([&](std::size_t chunk) { return read_lines(input, chunk, false); });
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second line", "third"}));

    // The broken reader differs for every chunk size shorter than the input: 1 and 3.
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        expect_chunking_invariant([&](std::size_t chunk) { return read_lines(input, chunk, true); });
    }
    EXPECT_EQ(failures.size(), 2);
}

}  // namespace
}  // namespace tavrinel::testing
