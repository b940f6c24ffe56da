#include "core/push_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

#include "support/chunked_push.hpp"

namespace tavrinel {
namespace {

using Buf = std::vector<std::uint8_t>;

Buf counting(std::size_t size) {
    Buf out(size);
    std::iota(out.begin(), out.end(), std::uint8_t{0});
    return out;
}

Buf of(std::span<const std::uint8_t> bytes) { return Buf(bytes.begin(), bytes.end()); }

// Views, slices and takes give the same bytes whatever the pushes were and wherever the chunks
// of storage end (the input is several chunks long).
TEST(PushBuffer, GivesTheSameBytesWhateverTheChunking) {
    const Buf input = counting(700'000);
    const auto read = [&](std::size_t chunk) {
        PushBuffer buffer(input.size());
        testing::push_in_chunks(input, chunk, [&](auto piece) { ASSERT_TRUE(buffer.append(piece)); });
        Buf out;
        const auto put = [&](std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
        put(buffer.view(262'140, 10));         // across the first chunk's end
        put(buffer.share(100, 300'000).span());  // a large slice across it
        put(buffer.share(600'000, 20).span());   // a small payload
        put(buffer.peek(5));
        buffer.consume(262'000);
        EXPECT_EQ(buffer.position(), 262'000u);
        put(buffer.take(200).span());
        put(buffer.unread());
        EXPECT_EQ(buffer.size(), input.size() - 262'200);
        EXPECT_EQ(buffer.end(), input.size());
        return out;
    };
    Buf expected = of(std::span(input).subspan(262'140, 10));
    const auto add = [&](std::size_t from, std::size_t count) {
        expected.insert(expected.end(), input.begin() + from, input.begin() + from + count);
    };
    add(100, 300'000);
    add(600'000, 20);
    add(0, 5);
    add(262'000, 200);
    add(262'200, input.size() - 262'200);
    EXPECT_EQ(read(testing::kWhole), expected);
    EXPECT_EQ(read(65'536), expected);
    EXPECT_EQ(read(4'099), expected);
}

TEST(PushBuffer, SlicesALargePayloadWithoutCopyingIt) {
    const Buf input = counting(200'000);
    PushBuffer buffer(input.size());
    ASSERT_TRUE(buffer.append(input));
    const Bytes first = buffer.share(1000, 50'000);
    const Bytes again = buffer.share(1000, 50'000);
    EXPECT_EQ(first.data(), again.data());
    EXPECT_EQ(first.data(), buffer.view(1000, 1).data());
    // A payload kept by its holder outlives the buffer's consumption of it.
    buffer.consume(buffer.size());
    EXPECT_EQ(of(first.span()), of(std::span(input).subspan(1000, 50'000)));
}

// A small payload is a slice of a chunk of the usual size, but a copy out of a chunk that one
// large push made: kept, it holds at most a usual chunk, never the whole push.
TEST(PushBuffer, ASmallPayloadNeverKeepsALargePushAlive) {
    const Buf input = counting(8'000'000);
    PushBuffer held_in_pieces(input.size());
    testing::push_in_chunks(input, 65'536, [&](auto piece) { ASSERT_TRUE(held_in_pieces.append(piece)); });
    EXPECT_EQ(held_in_pieces.share(5'000'000, 100).data(), held_in_pieces.view(5'000'000, 1).data());

    PushBuffer held_whole(input.size());
    ASSERT_TRUE(held_whole.append(input));
    const Bytes small = held_whole.share(5'000'000, 100);
    EXPECT_NE(small.data(), held_whole.view(5'000'000, 1).data());
    EXPECT_EQ(of(small.span()), of(std::span(input).subspan(5'000'000, 100)));
    EXPECT_EQ(held_whole.share(1'000'000, 600'000).data(), held_whole.view(1'000'000, 1).data());
}

TEST(PushBuffer, RefusesAnAppendPastTheLimitWholeAndEverythingOnceReleased) {
    PushBuffer buffer(10);
    ASSERT_TRUE(buffer.append(counting(8)));
    EXPECT_FALSE(buffer.append(counting(3)));
    EXPECT_EQ(buffer.size(), 8u);
    buffer.consume(4);
    EXPECT_TRUE(buffer.append(counting(6)));
    EXPECT_EQ(of(buffer.unread()), (Buf{4, 5, 6, 7, 0, 1, 2, 3, 4, 5}));
    buffer.release();
    EXPECT_TRUE(buffer.released());
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.position(), 14u);
    EXPECT_FALSE(buffer.append(counting(1)));
}

// Storage comes back for writing only from its last holder.
TEST(Bytes, ReclaimTakesTheStorageOnlyFromItsLastHolder) {
    const Buf input = counting(1000);
    Bytes whole = Bytes::copy_of(input);
    Bytes slice = whole.slice(10, 100);
    EXPECT_EQ(Bytes::reclaim(std::move(whole)).capacity(), 0u);  // the slice still holds it
    EXPECT_EQ(of(slice.span()), of(std::span(input).subspan(10, 100)));
    const std::vector<std::uint8_t> storage = Bytes::reclaim(std::move(slice));
    EXPECT_TRUE(storage.empty());
    EXPECT_GE(storage.capacity(), input.size());
}

// A consumed chunk's storage is written again only once no payload shares it: a payload the host
// keeps never changes under it, however much is pushed after it.
TEST(PushBuffer, NeverWritesOverAPayloadStillHeld) {
    const Buf input = counting(2'000'000);
    PushBuffer buffer(1 << 20);
    std::vector<std::pair<std::size_t, Bytes>> kept;
    std::size_t at = 0;
    for (std::size_t pushed = 0; pushed < input.size(); pushed += 65'536) {
        ASSERT_TRUE(buffer.append(std::span(input).subspan(pushed, std::min<std::size_t>(65'536, input.size() - pushed))));
        while (buffer.size() >= 50'000) {
            Bytes payload = buffer.take(50'000);  // a slice of its chunk
            if (kept.size() < 8 && at % 3 == 0) kept.emplace_back(at, std::move(payload));
            at += 50'000;
        }
    }
    ASSERT_FALSE(kept.empty());
    for (const auto& [from, payload] : kept) {
        EXPECT_EQ(of(payload.span()), of(std::span(input).subspan(from, 50'000))) << from;
    }
}

// A reader that keeps up: pushes and takes of every size, some payloads kept. The unread tail
// moves to the front of a new chunk whenever less is unread than read, so a payload split
// between two pushes is still one slice; every byte stays where the stream puts it and no kept
// payload changes.
TEST(PushBuffer, KeepsUpWithTheStreamWhereverItsUnreadBytesMove) {
    const Buf input = counting(3'000'000);
    std::uint32_t seed = 7;
    const auto next = [&](std::size_t below) {
        seed = seed * 1'103'515'245u + 12'345u;
        return static_cast<std::size_t>(seed >> 8) % below;
    };
    PushBuffer buffer(1 << 20);
    std::vector<std::pair<std::size_t, Bytes>> kept;
    std::size_t pushed = 0;
    while (buffer.position() < input.size()) {
        if (pushed < input.size()) {
            const std::size_t n = std::min(input.size() - pushed, 1 + next(100'000));
            ASSERT_TRUE(buffer.append(std::span(input).subspan(pushed, n)));
            pushed += n;
        }
        // Takes leave the last payload unfinished, as a reader waiting for the rest of it does.
        while (buffer.size() > 0) {
            const std::size_t n = 1 + next(next(2) == 0 ? 200 : 80'000);
            if (n > buffer.size() && pushed < input.size()) break;
            const std::size_t at = static_cast<std::size_t>(buffer.position());
            Bytes payload = buffer.take(std::min(n, buffer.size()));
            ASSERT_EQ(of(payload.span()), of(std::span(input).subspan(at, payload.size()))) << at;
            if (next(10) == 0) kept.emplace_back(at, std::move(payload));
        }
    }
    EXPECT_EQ(buffer.position(), input.size());
    for (const auto& [from, payload] : kept) {
        EXPECT_EQ(of(payload.span()), of(std::span(input).subspan(from, payload.size()))) << from;
    }

    // 50,000 taken of a 64 KiB push, then a payload of 30,000 that the next push completes.
    PushBuffer split(1 << 20);
    ASSERT_TRUE(split.append(std::span(input).first(65'536)));
    (void)split.take(50'000);
    ASSERT_TRUE(split.append(std::span(input).subspan(65'536, 65'536)));
    const std::uint8_t* const held_at = split.view(0, 1).data();
    EXPECT_EQ(split.take(30'000).data(), held_at);  // one slice, no copy
}

// A skipped region goes whether it is held already or still to come, however it is pushed, and
// may be larger than the limit; the stream's offsets count it.
TEST(PushBuffer, SkipsHeldBytesAndThoseStillToComeWhateverTheChunking) {
    const Buf input = counting(250);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, testing::kWhole}) {
        PushBuffer buffer(16);
        const auto push = [&](std::span<const std::uint8_t> bytes) {
            testing::push_in_chunks(bytes, chunk, [&](auto piece) { ASSERT_TRUE(buffer.append(piece)); });
        };
        push(std::span(input).first(10));
        buffer.skip(200);  // 10 held, 190 to come: more than the limit
        EXPECT_TRUE(buffer.empty());
        EXPECT_EQ(buffer.skipping(), 190u);
        push(std::span(input).subspan(10, 195));
        EXPECT_EQ(buffer.skipping(), 0u);
        EXPECT_EQ(buffer.position(), 200u);
        EXPECT_EQ(of(buffer.unread()), of(std::span(input).subspan(200, 5))) << chunk;
        buffer.release();
        EXPECT_EQ(buffer.skipping(), 0u);
    }
    // A push refused for the limit skips nothing either, so the host can push it again.
    PushBuffer buffer(4);
    buffer.skip(3);
    EXPECT_FALSE(buffer.append(counting(8)));  // 5 left after the skip do not fit
    EXPECT_EQ(buffer.held_with(counting(8)), 5u);
    EXPECT_EQ(buffer.skipping(), 3u);
    EXPECT_TRUE(buffer.append(counting(7)));
    EXPECT_EQ(of(buffer.unread()), (Buf{3, 4, 5, 6}));
}

// A declared payload is gathered into a block of its own as it arrives, which the C interface can
// hand over as it is; whatever the pushes, and with the reader viewing, consuming into or skipping
// past what it declared, every byte stays where the stream puts it.
TEST(PushBuffer, GathersADeclaredPayloadIntoABlockOfItsOwnWhateverTheChunking) {
    const Buf input = counting(400'000);
    struct Case {
        const char* name;
        std::size_t declared_after;  // bytes pushed before the declarations
    };
    for (const Case& c : {Case{"declared ahead", 150'000}, Case{"declared once begun", 180'010}}) {
        for (const std::size_t chunk : {std::size_t{1'000}, std::size_t{4'099}, std::size_t{65'536}, testing::kWhole}) {
            PushBuffer buffer(input.size());
            const auto push = [&](std::size_t from, std::size_t to) {
                testing::push_in_chunks(std::span(input).subspan(from, to - from), chunk,
                                        [&](auto piece) { ASSERT_TRUE(buffer.append(piece)); });
            };
            push(0, 150'000);
            buffer.consume(150'000);
            push(150'000, c.declared_after);
            buffer.expect(149'000, 2'000);     // consumed into: ignored
            buffer.expect(150'005, 60'000);
            buffer.expect(150'005, 10);        // not after the last: ignored
            buffer.expect(210'005, 30'000);
            buffer.expect(300'000, 50'000);
            push(c.declared_after, input.size());
            SCOPED_TRACE(::testing::Message() << c.name << ", pushes of " << chunk);
            EXPECT_EQ(of(buffer.take(5).span()), of(std::span(input).subspan(150'000, 5)));
            for (const auto& [at, count] : {std::pair{150'005, 60'000}, std::pair{210'005, 30'000}}) {
                Bytes payload = buffer.take(count);
                const std::uint8_t* const data = payload.data();
                HeapBlock block = Bytes::release_block(std::move(payload));
                if (block.empty()) {
                    ADD_FAILURE() << "payload at " << at << " not a block of its own";
                    continue;
                }
                EXPECT_EQ(block.data(), data);
                EXPECT_EQ(of(std::span<const std::uint8_t>(block.data(), block.size())),
                          of(std::span(input).subspan(at, count)));
            }
            // Viewed across its start and consumed into before it is taken: it is not taken
            // whole, and nothing moves.
            EXPECT_EQ(of(buffer.view(59'990, 20)), of(std::span(input).subspan(299'995, 20)));
            buffer.consume(300'000 - 240'005 + 10);
            EXPECT_EQ(of(buffer.unread()), of(std::span(input).subspan(300'010)));
            EXPECT_EQ(buffer.end(), input.size());
        }
    }
}

// Only a payload that is a whole block nothing else holds is released; a slice, a shared buffer
// or a vector's storage stays where it is.
TEST(Bytes, ReleasesOnlyAWholeBlockNothingElseHolds) {
    const Buf input = counting(1000);
    HeapBlock made(input.size());
    std::copy(input.begin(), input.end(), made.data());
    Bytes whole = Bytes::adopt(std::move(made));
    Bytes slice = whole.slice(0, 999);
    EXPECT_TRUE(Bytes::release_block(std::move(slice)).empty());
    EXPECT_EQ(of(slice.span()), of(std::span(input).first(999)));
    Bytes copy = whole;
    EXPECT_TRUE(Bytes::release_block(std::move(whole)).empty());  // the copy still holds it
    whole = Bytes();
    slice = Bytes();
    const HeapBlock released = Bytes::release_block(std::move(copy));
    ASSERT_EQ(released.size(), input.size());
    EXPECT_EQ(of(std::span<const std::uint8_t>(released.data(), released.size())), input);
    EXPECT_TRUE(Bytes::release_block(Bytes::copy_of(input)).empty());
}

}  // namespace
}  // namespace tavrinel
