// The ring and its clips against a brute-force model: plain vectors, times converted with plain
// 128-bit arithmetic, bytes recounted from scratch, clips cut by linear scans and a stable sort.
// Random push sequences (fixed seeds) over a table of time bases, in both modes; after every push
// the ring must hold what the model holds, and clips cut along the way must match the model's and
// stay unchanged to the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "container/replay/clip_cut.hpp"
#include "container/replay/replay_ring.hpp"
#include "replay_test_support.hpp"

namespace tavrinel::container::replay {
namespace {

using testing::dec;

// Clamp bounds for plain_ts, and the origins from which rows() builds its extreme timestamps.
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// A time base as a fraction of a second per tick: {1001, 30000} makes one tick 1001/30000 s.
struct Base {
    std::uint64_t num;
    std::uint32_t den;
};

// The model's conversions, straight from their definitions; the table keeps them in range.
Int128 plain_ns(std::int64_t ts, Base b) {
    // Multiplies before dividing, so only the final division loses precision: one tick of 1/3 s
    // gives 333333333 ns. The cast must come first, because a timestamp near 2^63 times 10^9 needs
    // more than 64 bits.
    return floor_divide(static_cast<Int128>(ts) * b.num * kNanosPerSecond, b.den).quotient;
}

// Converts back to ticks, rounding to the nearest by adding half a unit before the division. For
// 333333333 ns in 1/48000 the quotient is 16000.49..., which gives 16000; without the half it
// would be 15999.
std::int64_t plain_ts(Int128 ns, Base b) {
    // Beyond this limit ns * b.den would overflow 128 bits, so such a row fails the test rather
    // than quietly comparing against a meaningless value.
    const Int128 limit = kInt128Max / b.den;
    EXPECT_TRUE(ns < limit && ns > -limit) << "model out of its range";
    const Int128 unit = static_cast<Int128>(b.num) * kNanosPerSecond;
    const Int128 ts = floor_divide(ns * b.den + unit / 2, unit).quotient;
    // Clamped while still 128 bits wide; narrowing first would already have lost the value that
    // needs clamping.
    return static_cast<std::int64_t>(std::clamp<Int128>(ts, kI64Min, kI64Max));
}

// duration carries a tag unique to the push, so packets are told apart everywhere.
struct ModelPacket {
    std::uint32_t stream_id = 0;
    std::int64_t dts = 0;
    std::int64_t pts = 0;
    // Travels in MediaPacket::duration on the ring's side. The payload bytes and the stored
    // reference are derived from it too, so a packet mixed up with another one shows.
    std::int64_t tag = 0;
    bool keyframe = false;
    bool discard = false;
    std::uint32_t size = 0;
};

// What the model expects cut_clip to return for the same window.
struct ModelClip {
    std::vector<ModelPacket> packets;  // times rebased
    std::uint64_t duration_ms = 0;
};

// Kept and Dropped correspond to a push that succeeds with that PushOutcome; NotAdded and
// OutOfOrder correspond to a push that returns an error.
enum class Outcome { Kept, Dropped, NotAdded, OutOfOrder };

// The reference ring. streams_[0] is the anchor stream, whose keyframes open the groups; eviction
// and clips both start at one of those keyframes. Totals and spans are recomputed on request, so
// no running counter can drift here.
class RingModel {
public:
    struct Stream {
        std::uint32_t id;
        Base base;
        std::vector<ModelPacket> held;
    };
    // A keyframe of the anchor stream in that stream's own ticks. Its dts bounds the anchor stream
    // and its pts bounds the others.
    struct Anchor {
        std::int64_t dts;
        std::int64_t pts;
    };

    // Window in milliseconds, kept as nanoseconds in 128 bits. A budget of 0 stands for no byte
    // limit.
    RingModel(std::uint32_t id, Base base, std::uint64_t window_ms, std::uint64_t budget)
        : window_(static_cast<Int128>(window_ms) * 1'000'000), budget_(budget) {
        streams_.push_back({id, base, {}});
    }

    bool add_stream(std::uint32_t id, Base base) {
        // Ids are unique, and a refused duplicate leaves the first registration and its packets
        // untouched.
        if (find(id) != nullptr) return false;
        streams_.push_back({id, base, {}});
        return true;
    }

    // Both refusals return before anything changes. An accepted packet updates the anchors and the
    // newest time first, since evict() reads both.
    Outcome push(const ModelPacket& p) {
        Stream* s = find(p.stream_id);
        if (s == nullptr) return Outcome::NotAdded;
        // Compared with the last packet still held, so equal dts passes and a stream emptied by
        // eviction takes any dts.
        if (!s->held.empty() && p.dts < s->held.back().dts) return Outcome::OutOfOrder;
        if (s == &streams_[0]) {
            if (p.keyframe) {
                anchors_.push_back({p.dts, p.pts});
            } else if (anchors_.empty()) {
                // Nothing could decode from here without a keyframe, so the packet is dropped
                // before it can move newest_. Other streams are kept even with no anchor yet.
                return Outcome::Dropped;
            }
        }
        // The maximum over all streams, because a stream running behind must not pull the newest
        // time back.
        newest_ = std::max(newest_.value_or(plain_ns(p.dts, s->base)), plain_ns(p.dts, s->base));
        s->held.push_back(p);
        evict();
        return Outcome::Kept;
    }

    std::uint64_t total() const {
        std::uint64_t sum = 0;
        for (const Stream& s : streams_) {
            for (const ModelPacket& p : s.held) sum += p.size;
        }
        return sum;
    }

    // From the oldest anchor's dts to the newest time, in whole milliseconds rounded down; 0 until
    // there is an anchor.
    std::uint64_t span_ms() const {
        if (!newest_ || anchors_.empty()) return 0;
        const Int128 span = *newest_ - anchor_ns(anchors_.front().dts);
        return static_cast<std::uint64_t>(std::max<Int128>(span, 0) / 1'000'000);
    }

    // Picks the start anchor, gathers packets from it on, orders them across streams and rebases
    // their times. With no anchor there is no clip.
    std::optional<ModelClip> clip(std::uint64_t window_ms) const {
        if (!newest_ || anchors_.empty()) return std::nullopt;
        // The widest window, 2^64 - 1 ms, is about 2^84 ns, so the subtraction stays within 128
        // bits.
        const Int128 cut = *newest_ - static_cast<Int128>(window_ms) * 1'000'000;
        // The oldest anchor is the fallback when the window reaches back further than the ring
        // does.
        Anchor anchor = anchors_.front();
        for (const Anchor& a : anchors_) {
            // Anchors are in dts order, so the last match is the latest one at or before the cut.
            // With anchors at 0, 2000 and 4000 ms, newest 5000 and a window of 2000, the cut is
            // 3000 and the clip starts at 2000, a little longer than asked.
            if (anchor_ns(a.dts) <= cut) anchor = a;
        }
        struct Entry {
            Int128 key;
            std::size_t stream;
            ModelPacket packet;
        };
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < streams_.size(); ++i) {
            const Stream& s = streams_[i];
            for (const ModelPacket& p : s.held) {
                // The anchor stream is taken by dts. The other streams start where the first
                // picture is shown, so their dts is held against the anchor's pts; eviction tests
                // their pts instead.
                const bool in =
                    i == 0 ? p.dts >= anchor.dts : plain_ns(p.dts, s.base) >= anchor_ns(anchor.pts);
                if (in) entries.push_back({plain_ns(p.dts, s.base), i, p});
            }
        }
        // Packets merge by decode time, and a tie goes to the stream added first. The sort has to
        // be stable so that packets of one stream with equal dts keep their push order.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.key != b.key ? a.key < b.key : a.stream < b.stream;
        });
        ModelClip clip;
        for (const Entry& e : entries) {
            // Leading pictures: they decode after the anchor but are shown before it, and may
            // refer to pictures that the clip does not contain.
            if (e.stream == 0 && e.packet.pts < anchor.pts) continue;
            // One instant, the anchor's dts, becomes zero in every stream, each in its own ticks.
            // An anchor dts of 90000 in 1/90000 is 48000 in 1/48000, so an audio dts of 48960
            // becomes 960.
            const std::int64_t offset =
                e.stream == 0 ? anchor.dts
                              : plain_ts(anchor_ns(anchor.dts), streams_[e.stream].base);
            ModelPacket p = e.packet;
            // Subtracted in 128 bits, since the difference of two 64-bit values can overflow,
            // which is undefined for signed integers.
            p.dts = static_cast<std::int64_t>(static_cast<Int128>(p.dts) - offset);
            p.pts = static_cast<std::int64_t>(static_cast<Int128>(p.pts) - offset);
            clip.packets.push_back(p);
        }
        // Never negative: pushing an anchor raises newest_ to at least that anchor's dts.
        clip.duration_ms =
            static_cast<std::uint64_t>((*newest_ - anchor_ns(anchor.dts)) / 1'000'000);
        return clip;
    }

    const std::vector<Stream>& streams() const { return streams_; }
    const std::vector<Anchor>& anchors() const { return anchors_; }
    const std::optional<Int128>& newest() const { return newest_; }

private:
    // The pointer is into streams_, so it is good only until add_stream grows the vector; push
    // uses it at once.
    Stream* find(std::uint32_t id) {
        for (Stream& s : streams_) {
            if (s.id == id) return &s;
        }
        return nullptr;
    }

    Int128 anchor_ns(std::int64_t ts) const { return plain_ns(ts, streams_[0].base); }

    // Drops the oldest group for as long as the groups after it still fill the window, or the
    // bytes exceed the budget. The newest group is never dropped, whatever its length or size.
    void evict() {
        while (anchors_.size() >= 2) {
            // Measured from the second anchor, which is what would remain. With a window of 5000
            // ms and anchors at 0 and 2000, newest 6999 leaves 4999 and the group stays; newest
            // 7000 leaves exactly 5000 and it goes.
            const Int128 held = *newest_ - anchor_ns(anchors_[1].dts);
            if (held < window_ && (budget_ == 0 || total() <= budget_)) return;
            anchors_.erase(anchors_.begin());
            const Anchor start = anchors_.front();
            std::vector<ModelPacket>& video = streams_[0].held;
            while (!video.empty() && video.front().dts < start.dts) video.erase(video.begin());
            // Other streams are trimmed by presentation time, from the front only. The first
            // packet shown at or after the anchor stops the loop, even if an earlier-shown one
            // stands behind it.
            for (std::size_t i = 1; i < streams_.size(); ++i) {
                std::vector<ModelPacket>& held_packets = streams_[i].held;
                while (!held_packets.empty() && plain_ns(held_packets.front().pts,
                                                         streams_[i].base) < anchor_ns(start.pts)) {
                    held_packets.erase(held_packets.begin());
                }
            }
        }
    }

    // In the order of registration, which expect_same_ring relies on when it compares streams by
    // index.
    std::vector<Stream> streams_;
    std::vector<Anchor> anchors_;
    // In nanoseconds; empty until a packet is kept, and never decreasing, not even when packets
    // are evicted.
    std::optional<Int128> newest_;
    Int128 window_;
    std::uint64_t budget_;
};

// ---- the ring's side --------------------------------------------------------------------------

ReplayPacket to_ring(const ModelPacket& m, ReplayMode mode) {
    // Both modes carry the same times and flags; they differ only in where the bytes are.
    MediaPacket p;
    p.stream_id = m.stream_id;
    p.dts = m.dts;
    p.pts = m.pts;
    p.duration = m.tag;
    p.keyframe = m.keyframe;
    p.discard = m.discard;
    if (mode == ReplayMode::Stored) {
        // Store and offset both come from the tag, so expect_payloads can recompute them: tag 15
        // gives store 1, offset 15. The payload stays empty.
        return ReplayPacket(p, StoredPacketRef{static_cast<std::int32_t>(m.tag % 7),
                                               static_cast<std::uint64_t>(m.tag), m.size});
    }
    // Each byte is the low eight bits of the tag, so tag 257 fills its payload with 1. Size 0
    // leaves the payload as it was default-made.
    if (m.size != 0)
        p.payload =
            Bytes::adopt(std::vector<std::uint8_t>(m.size, static_cast<std::uint8_t>(m.tag)));
    return p;
}

// What a packet shows of itself: everything but its payload bytes.
using Shape =
    std::tuple<std::int64_t, std::uint32_t, std::int64_t, std::int64_t, bool, bool, std::uint64_t>;

// Must list its fields in the same order as the overload for ReplayPacket, or equal packets would
// compare as different.
Shape shape(const ModelPacket& m) {
    return {m.tag, m.stream_id, m.dts, m.pts, m.keyframe, m.discard, m.size};
}

Shape shape(const ReplayPacket& r) {
    const MediaPacket& p = r.packet;
    return {p.duration, p.stream_id, p.dts, p.pts, p.keyframe, p.discard, r.size()};
}

std::string describe(const Shape& s) {
    const auto [tag, stream, dts, pts, keyframe, discard, size] = s;
    return "tag " + std::to_string(tag) + " stream " + std::to_string(stream) + " dts " +
           std::to_string(dts) + " pts " + std::to_string(pts) + (keyframe ? " key" : "") +
           (discard ? " discard" : "") + " size " + std::to_string(size);
}

// The same packets in the same order; the first difference is reported.
template <class Got, class Want>
void expect_same_packets(const Got& got, const Want& want) {
    // The common part is compared before the lengths, so a missing packet is reported at the point
    // where the sequences part and not merely as a wrong count.
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        const Shape g = shape(got[i]);
        const Shape w = shape(want[i]);
        ASSERT_EQ(g, w) << "packet " << i << ": " << describe(g) << ", want " << describe(w);
    }
    ASSERT_EQ(got.size(), want.size());
}

// Where the bytes are: the stored reference, or a payload that still holds its tag's bytes.
void expect_payloads(const std::vector<ReplayPacket>& got, ReplayMode mode) {
    // Runs after the shapes have matched, so the duration can be trusted to be the tag from which
    // the expected bytes follow.
    for (const ReplayPacket& r : got) {
        const std::int64_t tag = r.packet.duration;
        if (mode == ReplayMode::Stored) {
            ASSERT_TRUE(r.stored.has_value());
            EXPECT_EQ(r.stored->offset, static_cast<std::uint64_t>(tag));
            EXPECT_EQ(r.stored->store_id, tag % 7);
            EXPECT_TRUE(r.packet.payload.empty());
        } else {
            ASSERT_FALSE(r.stored.has_value());
            for (std::uint8_t byte : r.packet.payload.span())
                ASSERT_EQ(byte, static_cast<std::uint8_t>(tag));
        }
    }
}

// Compares the whole visible state, so a refused or dropped packet that left a trace in the ring
// is caught at that very push.
void expect_same_ring(const ReplayRing& ring, const RingModel& model) {
    ASSERT_EQ(ring.streams().size(), model.streams().size());
    for (std::size_t i = 0; i < model.streams().size(); ++i) {
        ASSERT_EQ(ring.streams()[i].stream_id, model.streams()[i].id);
        ASSERT_NO_FATAL_FAILURE(
            expect_same_packets(ring.streams()[i].packets, model.streams()[i].held))
            << "stream " << model.streams()[i].id;
    }
    ASSERT_EQ(ring.anchors().size(), model.anchors().size());
    for (std::size_t i = 0; i < model.anchors().size(); ++i) {
        EXPECT_EQ(ring.anchors()[i].dts, model.anchors()[i].dts);
        EXPECT_EQ(ring.anchors()[i].pts, model.anchors()[i].pts);
    }
    ASSERT_EQ(ring.newest().has_value(), model.newest().has_value());
    if (model.newest()) {
        // Compared as decimal text, so a failure shows both 128-bit values in full.
        EXPECT_EQ(dec(*ring.newest()), dec(*model.newest()));
    }
    EXPECT_EQ(ring.total_bytes(), model.total());
    EXPECT_EQ(ring.span_ms(), model.span_ms());
}

void expect_same_clip(const std::optional<ReplayClip>& got, const std::optional<ModelClip>& want,
                      ReplayMode mode) {
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!want) return;
    EXPECT_EQ(got->duration_ms(), want->duration_ms);
    ASSERT_NO_FATAL_FAILURE(expect_same_packets(got->packets(), want->packets));
    ASSERT_NO_FATAL_FAILURE(expect_payloads(got->packets(), mode));
}

// ---- the random sequences ---------------------------------------------------------------------

struct StreamPlan {
    std::uint32_t id;
    Base base;
    std::int64_t start;  // first dts
    std::int64_t step;   // typical dts step
    int add_at;          // the push before which the stream is registered (0: at creation)
};

// One test case: its streams, limits and seed. The same row is replayed in each mode.
struct Row {
    const char* name;
    std::vector<StreamPlan> streams;  // the first is the anchor stream
    std::uint64_t window_ms;
    std::uint64_t budget;
    std::uint32_t seed;
};

// Where a stream starts so that it begins at the same moment as the anchor stream.
std::int64_t same_moment(std::int64_t anchor_start, Base anchor, Base other) {
    // Goes through nanoseconds and rounds to a tick: -50000000 in 1/90000 is about -555.56 s,
    // which is -26666667 in 1/48000.
    return plain_ts(plain_ns(anchor_start, anchor), other);
}

std::vector<Row> rows() {
    const Base v90k{1, 90000};
    const Base a48k{1, 48000};
    // Stays 2^40 ticks from the end of the range. 3000 pushes of at most 6000 ticks move 18
    // million, far less than that, so the sequence itself cannot overflow.
    const std::int64_t huge = kI64Max - (std::int64_t{1} << 40);
    const std::int64_t huge_negative = kI64Min + (std::int64_t{1} << 40);
    // Each stream's typical step covers about the same time per push, so the streams stay close.
    return {
        {"thirds_with_millisecond_audio",
         {{1, {1, 3}, 0, 1, 0}, {2, {1, 1000}, 0, 333, 0}},
         10'000,
         0,
         1},
        {"video_90k_audio_48k", {{1, v90k, 0, 3000, 0}, {2, a48k, 0, 1600, 0}}, 2000, 0, 2},
        {"budget_below_one_group", {{1, v90k, 0, 3000, 0}, {2, a48k, 0, 1600, 0}}, 2000, 1500, 3},
        {"negative_timestamps",
         {{1, v90k, -50'000'000, 3000, 0},
          {2, a48k, same_moment(-50'000'000, v90k, a48k), 1600, 0}},
         1500,
         20'000,
         4},
        {"huge_timestamps",
         {{1, v90k, huge, 3000, 0}, {2, a48k, same_moment(huge, v90k, a48k), 1600, 0}},
         2000,
         0,
         5},
        {"huge_negative_timestamps",
         {{1, v90k, huge_negative, 3000, 0},
          {2, a48k, same_moment(huge_negative, v90k, a48k), 1600, 0}},
         2000,
         0,
         6},
        {"ntsc_with_late_streams",
         {{10, {1001, 30000}, 0, 1, 0},
          {20, {1, 44100}, 366'000, 2942, 500},
          {30, {1, 1000}, 25'000, 67, 1500}},
         3000,
         30'000,
         7},
        {"whole_seconds_zero_window", {{1, {1, 1}, 100, 7, 0}, {2, {7, 5}, 70, 5, 0}}, 0, 0, 8},
    };
}

// Makes one row's packets, with deliberate faults mixed in: unknown streams, late dts, repeated
// dts, gaps and empty payloads. It holds a reference to the row, which must outlive it.
class Generator {
public:
    Generator(const Row& row, std::uint32_t seed) : row_(row), rng_(seed) {
        for (const StreamPlan& s : row.streams) last_.push_back(s.start);
    }

    // The next packet for one of the registered streams (or, now and then, an unknown one).
    ModelPacket next(std::size_t registered) {
        ModelPacket p;
        p.tag = ++tag_;
        // One packet in a hundred names a stream that no row has. It returns early, leaving every
        // stream's position as it was.
        if (chance(1)) {
            p.stream_id = 999;
            return p;
        }
        const std::size_t i = pick(registered);
        const StreamPlan& plan = row_.streams[i];
        p.stream_id = plan.id;
        // last_ is left alone, so the next regular packet carries on from the old position.
        if (chance(2)) {
            p.dts = last_[i] - plan.step;  // out of decode order, unless the stream was emptied
        } else {
            // About 5% repeat the dts, which decode order allows, and nearly as many skip a step.
            last_[i] += plan.step * (chance(5) ? 0 : (chance(5) ? 2 : 1));
            p.dts = last_[i];
        }
        if (i == 0) {
            p.keyframe = chance(8);
            // A keyframe is never shown before its dts, while other pictures may be up to two
            // steps early. After a keyframe with dts 0 and pts 9000, a picture with dts 3000 and
            // pts 0 is a leading one that clips must leave out.
            p.pts = p.dts + plan.step * between(p.keyframe ? 0 : -2, 3);  // leading pictures too
        } else {
            // One in ten is shown off its decode time, which separates trimming by pts from
            // cutting by dts.
            p.pts = chance(10) ? p.dts + plan.step * between(-3, 3) : p.dts;
        }
        p.discard = chance(3);
        p.size = chance(5) ? 0 : static_cast<std::uint32_t>(between(1, 400));
        return p;
    }

private:
    bool chance(int percent) { return between(0, 99) < percent; }
    // The engine's output is fixed by the standard but the distribution's mapping is not, so a
    // failing push number can be reproduced only with the same standard library.
    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
    }
    std::size_t pick(std::size_t registered) {
        // The anchor stream gets about half the packets.
        if (registered == 1 || chance(50)) return 0;
        // Needs at least two streams: with one, the range would be 1 to 0, which the distribution
        // does not allow.
        return static_cast<std::size_t>(between(1, static_cast<std::int64_t>(registered) - 1));
    }

    const Row& row_;
    std::mt19937 rng_;
    std::vector<std::int64_t> last_;
    std::int64_t tag_ = 0;
};

Status<ReplayError> ring_add(ReplayRing& ring, const StreamPlan& s) {
    return ring.add_stream(s.id, TimeBase{s.base.num, s.base.den});
}

// Feeds one sequence to the ring and the model side by side. The generator is seeded afresh from
// the row, so both modes see the same packets.
void run(const Row& row, ReplayMode mode) {
    const StreamPlan& anchor = row.streams.front();
    ReplayRingConfig config;
    config.stream_id = anchor.id;
    config.time_base = {anchor.base.num, anchor.base.den};
    config.window_ns = window_from_ms(row.window_ms);
    // An unset budget is the ring's form of the row's 0.
    if (row.budget != 0) config.byte_budget = row.budget;
    config.mode = mode;
    Result<ReplayRing, ReplayError> made = ReplayRing::create(config);
    ASSERT_TRUE(made.ok());
    // Refers into made, which therefore has to live as long as the ring is used.
    ReplayRing& ring = made.value();
    RingModel model(anchor.id, anchor.base, row.window_ms, row.budget);

    Generator generator(row, row.seed);
    // The anchor stream is registered by creation itself, so the count starts at 1.
    std::size_t registered = 1;
    struct Kept {
        ReplayClip clip;
        ModelClip model;
    };
    std::vector<Kept> kept_clips;
    // From nothing to more than the ring can hold. In the row with a zero window four of the five
    // are 0, and each of those clips is kept.
    const std::uint64_t clip_windows[] = {0, row.window_ms / 2, row.window_ms, row.window_ms * 3,
                                          std::numeric_limits<std::uint64_t>::max()};
    for (int push = 0; push < 3000; ++push) {
        // Registers streams when their turn comes; those with add_at 0 join before the first push.
        while (registered < row.streams.size() && row.streams[registered].add_at <= push) {
            const StreamPlan& s = row.streams[registered++];
            ASSERT_TRUE(ring_add(ring, s).ok());
            ASSERT_TRUE(model.add_stream(s.id, s.base));
            // A second registration must fail, and the comparison after the push shows that it
            // changed nothing.
            const Status<ReplayError> again = ring_add(ring, s);
            ASSERT_FALSE(again.ok());
            EXPECT_EQ(again.error(), ReplayError::already_added(s.id));
        }
        const ModelPacket p = generator.next(registered);
        // The model decides first, and its outcome selects what the ring must answer.
        const Outcome want = model.push(p);
        const Result<PushOutcome, ReplayError> got = ring.push(to_ring(p, mode));
        switch (want) {
            case Outcome::Kept:
                ASSERT_TRUE(got.ok() && got.value() == PushOutcome::Kept) << push;
                break;
            case Outcome::Dropped:
                ASSERT_TRUE(got.ok() && got.value() == PushOutcome::Dropped) << push;
                break;
            case Outcome::NotAdded:
                ASSERT_FALSE(got.ok());
                EXPECT_EQ(got.error(), ReplayError::not_added(p.stream_id));
                break;
            case Outcome::OutOfOrder:
                ASSERT_FALSE(got.ok()) << push;
                EXPECT_EQ(got.error().kind(), ReplayError::Kind::DtsOutOfOrder);
                EXPECT_EQ(got.error().dts(), p.dts);
                break;
        }
        ASSERT_NO_FATAL_FAILURE(expect_same_ring(ring, model)) << "after push " << push;
        // Cuts after push 0 and every 97th one, 31 times in all, since five clips after each push
        // would cost far more.
        if (push % 97 == 0) {
            for (std::uint64_t window : clip_windows) {
                std::optional<ReplayClip> clip = cut_clip(ring, window);
                const std::optional<ModelClip> want_clip = model.clip(window);
                ASSERT_NO_FATAL_FAILURE(expect_same_clip(clip, want_clip, mode))
                    << "push " << push << " window " << window;
                // Only clips of the row's own window are held until the end, each paired with what
                // the model said at that time.
                if (clip && window == row.window_ms)
                    kept_clips.push_back({std::move(*clip), *want_clip});
            }
        }
    }
    // Clips cut along the way are unchanged by everything pushed and evicted since.
    for (const Kept& k : kept_clips) {
        ASSERT_NO_FATAL_FAILURE(expect_same_clip(std::optional<ReplayClip>(k.clip), k.model, mode));
    }
}

class ReplayRingModel : public ::testing::TestWithParam<Row> {};

// Stored mode has no payload bytes in memory, so byte totals and budget eviction must come out the
// same from the reference sizes alone.
TEST_P(ReplayRingModel, RandomPushesMatchTheModelInBothModes) {
    for (ReplayMode mode : {ReplayMode::InMemory, ReplayMode::Stored}) {
        SCOPED_TRACE(mode == ReplayMode::Stored ? "stored" : "in memory");
        run(GetParam(), mode);
    }
}

INSTANTIATE_TEST_SUITE_P(TimeBases, ReplayRingModel, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& row) {
                             // Becomes part of the test's name, so row names must be unique and
                             // use only letters, digits and underscores.
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace tavrinel::container::replay
