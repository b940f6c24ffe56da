#pragma once
// Push readers must give the same result whatever the chunking of their input. This helper feeds
// one input in chunks of 1, 3, 188 and 4096 bytes and all at once, and requires identical output.
//
//   auto packets = expect_chunking_invariant([&](std::size_t chunk) {
//       Reader reader;
//       push_in_chunks(input, chunk, [&](auto piece) { ASSERT_TRUE(reader.push(piece)); });
//       return drain(reader);  // anything comparable with == and printable by gtest
//   });

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavrinel::testing {

inline constexpr std::size_t kWhole = 0;
inline constexpr std::array<std::size_t, 5> kChunkSizes = {1, 3, 188, 4096, kWhole};

// Calls push(piece) for consecutive pieces of at most `chunk` bytes (one piece for kWhole); an
// empty input makes no call.
template <class Push>
void push_in_chunks(std::span<const std::uint8_t> input, std::size_t chunk, Push&& push) {
    const std::size_t step = chunk == kWhole ? input.size() : chunk;
    for (std::size_t at = 0; at < input.size(); at += step) {
        push(input.subspan(at, std::min(step, input.size() - at)));
    }
}

// Runs feed(chunk) for every chunk size; feed builds a fresh reader, pushes the input through
// push_in_chunks and returns what came out. Expects every run to equal the whole-input run, and
// returns that run's output for further checks.
template <class Feed>
auto expect_chunking_invariant(Feed&& feed) -> decltype(feed(kWhole)) {
    auto whole = feed(kWhole);
    for (const std::size_t chunk : kChunkSizes) {
        if (chunk == kWhole) continue;
        SCOPED_TRACE(::testing::Message() << "chunk size " << chunk);
        EXPECT_EQ(feed(chunk), whole);
    }
    return whole;
}

}  // namespace tavrinel::testing
