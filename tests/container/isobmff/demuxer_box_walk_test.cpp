// The box layer of the MP4 reader: headers, the walk over a run of boxes, the searches and the
// box tree.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "container/isobmff/reader/box_tree.hpp"
#include "container/isobmff/reader/box_walk.hpp"
#include "container/isobmff/reader/reader_limits.hpp"
#include "container/isobmff/demuxer_test_support.hpp"

namespace tavrinel::container::isobmff {
namespace {

using testing::box;
using testing::Buf;
using testing::be;
using testing::cat;
using testing::hex;
using testing::large_box;
using testing::text;

// Builds byte runs by hand and checks the box readers from a single header up to the nested tree.
// The layers differ in strictness: the header reader returns a size of 3 as it stands, the walk
// stops at a size below the header, and the tree parser steps over one. Searches and trees are
// then held to a nesting bound, kMaxBoxDepth. Walks and trees are flattened to strings, so one
// comparison covers order, content and where reading stopped.
TEST(ReadBoxHeader, ReadsThirtyTwoAndSixtyFourBitSizes) {
    struct Case {
        const char* name;
        Buf data;
        bool present;
        std::uint64_t size = 0;
        std::uint8_t header_length = 0;
        std::uint32_t type = 0;
    };
    const Case cases[] = {
        {"32-bit size", cat({be(24, 4), text("free")}), true, 24, 8, fourcc("free")},
        {"size below the header is read as it is", cat({be(3, 4), text("skip")}), true, 3, 8, fourcc("skip")},
        {"64-bit size", cat({be(1, 4), text("mdat"), be(0x100000000, 8)}), true, 0x100000000, 16,
         fourcc("mdat")},
        {"size field 0", cat({be(0, 4), text("mdat")}), false},
        {"64-bit size cut short", cat({be(1, 4), text("mdat"), be(0, 7)}), false},
        {"fewer than 8 bytes", cat({be(8, 4), text("fre")}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header = read_box_header(c.data);
        // A failed ASSERT leaves the whole test, so the rows after it do not run; it also guards
        // the reads of the header below.
        ASSERT_EQ(header.has_value(), c.present);
        if (!header) continue;
        EXPECT_EQ(header->size, c.size);
        EXPECT_EQ(header->header_length, c.header_length);
        EXPECT_EQ(header->type, c.type);
    }
}

// Joins the payloads of the boxes taken, each followed by a comma, so a box with an empty payload
// would still show in the result.
std::string types_walked(const Buf& run) {
    std::string out;
    BoxWalk walk(run);
    while (const auto b = walk.next()) out += std::string(b->payload.begin(), b->payload.end()) + ",";
    return out;
}

TEST(BoxWalk, StopsAtTheFirstBoxThatIsNotComplete) {
    // Each box's payload names it, so the walk's output shows which boxes it took.
    const Buf a = box("free", text("a")), b = box("skip", text("b"));
    struct Case {
        const char* name;
        Buf run;
        const char* walked;
    };
    // Where a bad box is followed by b, a walk that resumed after it would add "b,". The sizes 7
    // and 15 are each one below their header lengths of 8 and 16.
    const Case cases[] = {
        {"every box", cat({a, b}), "a,b,"},
        {"64-bit size", cat({a, large_box("free", text("L")), b}), "a,L,b,"},
        {"a truncated box", cat({a, box("free", text("cut")), b}), "a,cut,b,"},
        {"a box reaching beyond the run", cat({a, be(100, 4), text("free"), b}), "a,"},
        {"size field 0", cat({a, be(0, 4), text("mdat"), b}), "a,"},
        {"size below the header", cat({a, be(7, 4), text("free"), b}), "a,"},
        {"64-bit size below its header", cat({a, be(1, 4), text("free"), be(15, 8), b}), "a,"},
        {"fewer than 8 bytes left", cat({a, Buf{0, 0, 0, 8, 'f'}}), "a,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(types_walked(c.run), c.walked);
    }
}

// Truncated means that more bytes could still complete the box; Malformed means that the size
// field itself rules it out, however many bytes follow.
TEST(ProbeBox, TellsTruncatedFromMalformed) {
    const Buf header = cat({be(100, 4), text("mdat")});
    EXPECT_EQ(probe_box(Buf(header.begin(), header.begin() + 7)).fit, BoxFit::Truncated);
    EXPECT_EQ(probe_box(header).fit, BoxFit::Truncated);
    // A size field of 1 announces a 64-bit size, of which only 4 of the 8 bytes are here.
    EXPECT_EQ(probe_box(cat({be(1, 4), text("mdat"), be(0, 4)})).fit, BoxFit::Truncated);
    EXPECT_EQ(probe_box(cat({be(0, 4), text("mdat")})).fit, BoxFit::Malformed);
    EXPECT_EQ(probe_box(cat({be(4, 4), text("mdat")})).fit, BoxFit::Malformed);
    EXPECT_EQ(probe_box(box("free", {})).fit, BoxFit::Complete);
}

TEST(FindBox, ChildSearchStaysAtOneLevelAndRecursiveSearchDescends) {
    // The nested tenc comes before the top-level one, so the two searches must give different
    // payloads: the recursive one enters sinf and schi and meets "T" first, the child search
    // passes sinf by and finds "late".
    const Buf run = cat({box("free", text("x")),
                         box("sinf", cat({box("frma", text("hvc1")), box("schi", box("tenc", text("T")))})),
                         box("tenc", text("late"))});
    const auto child = find_child_box(run, fourcc("tenc"));
    ASSERT_TRUE(child);
    EXPECT_EQ(std::string(child->begin(), child->end()), "late");
    const auto nested = find_box_recursive(run, fourcc("tenc"));
    ASSERT_TRUE(nested);
    EXPECT_EQ(std::string(nested->begin(), nested->end()), "T");
    EXPECT_FALSE(find_child_box(run, fourcc("schm")));
    EXPECT_FALSE(find_box_recursive(run, fourcc("schm")));
}

// Wraps inner in depth boxes, 8 bytes more for each; depth 0 gives inner back. The recursive
// search has to enter "wrap" boxes for the bound to be what decides.
Buf nested(std::size_t depth, const Buf& inner) {
    Buf out = inner;
    for (std::size_t i = 0; i < depth; ++i) out = box("wrap", out);
    return out;
}

TEST(FindBox, RecursiveSearchGoesNoDeeperThanTheBound) {
    const Buf tenc = box("tenc", text("T"));
    // With kMaxBoxDepth - 1 wrappers the tenc lies on level kMaxBoxDepth, counting the outermost
    // box as level 1; one more wrapper puts it out of reach.
    EXPECT_TRUE(find_box_recursive(nested(kMaxBoxDepth - 1, tenc), fourcc("tenc")));
    EXPECT_FALSE(find_box_recursive(nested(kMaxBoxDepth, tenc), fourcc("tenc")));
    // Far deeper than the bound: answered without descending all the way.
    EXPECT_FALSE(find_box_recursive(nested(2000, tenc), fourcc("tenc")));
}

// "type@offset/size+header length", children in brackets; a type that is not text in hex.
std::string describe_box_nodes(const std::vector<Mp4BoxNode>& nodes) {
    std::string out;
    for (const Mp4BoxNode& n : nodes) {
        std::string type;
        // The highest byte comes first, which is the order of the letters in the file.
        for (const int shift : {24, 16, 8, 0}) {
            const char ch = static_cast<char>(n.type >> shift);
            type += ch;
            // Bytes from 0x80 up fail one of the two comparisons whether char is signed or not.
            if (ch < 0x20 || ch > 0x7E) {
                char number[16];
                std::snprintf(number, sizeof number, "0x%08x", static_cast<unsigned>(n.type));
                // The hex form replaces any letters gathered so far, so a type is shown either
                // wholly as text or wholly as a number.
                type = number;
                break;
            }
        }
        out += type + "@" + std::to_string(n.offset) + "/" + std::to_string(n.size) + "+" +
               std::to_string(n.header_length);
        // A container without children prints like a leaf, without brackets.
        if (!n.children.empty()) out += "[" + describe_box_nodes(n.children) + "]";
        out += " ";
    }
    return out;
}

TEST(ParseBoxTree, GivesContainersTheirChildrenWithAbsoluteOffsets) {
    // Offsets point at payloads, not headers: ftyp starts at the base, 1000, and shows 1008. Its
    // 12 bytes put moov at 1012 and its payload at 1020; moov's 60 bytes put mdat at 1072, and its
    // 16-byte header gives 1088.
    const Buf data = cat({box("ftyp", text("isom")),
                          box("moov", cat({box("mvhd", Buf(4, 0)), box("trak", box("tkhd", {})),
                                           box("udta", box("meta", {})), box("mvex", {})})),
                          large_box("mdat", text("xy"))});
    // udta is not a container; mvex is, but has no payload.
    EXPECT_EQ(describe_box_nodes(parse_box_tree(data, 1000)),
              "ftyp@1008/12+8 moov@1020/60+8[mvhd@1028/12+8 trak@1040/16+8[tkhd@1048/8+8 ] udta@1056/16+8 "
              "mvex@1072/8+8 ] mdat@1088/18+16 ");
}

TEST(ParseBoxTree, StepsOverABoxSmallerThanItsHeaderAndStopsAtSizeZeroOrTruncation) {
    struct Case {
        const char* name;
        Buf data;
        const char* tree;
    };
    // The skip or free box after a stopping point shows whether parsing went on. In the truncated
    // child case moov is 24 bytes long, so free starts at 24 and its payload at 32, although the
    // trak inside claims 50 bytes.
    const Case cases[] = {
        // The 4-byte box's type is the next box's size field: the next box starts 4 bytes in.
        {"a 4-byte box", cat({be(4, 4), box("trak", {}), be(0, 4), text("mdat"), box("skip", {})}),
         "0x00000008@8/4+8 trak@12/8+8 "},
        {"a 64-bit size of 0", cat({box("free", {}), be(1, 4), text("mdat"), be(0, 8), box("skip", {})}),
         "free@8/8+8 "},
        {"a box reaching past the data", cat({box("free", {}), be(100, 4), text("mdat"), Buf(8, 0)}), "free@8/8+8 "},
        {"a truncated child ends only its own level",
         cat({box("moov", cat({box("mvhd", {}), be(50, 4), text("trak")})), box("free", {})}),
         "moov@8/24+8[mvhd@16/8+8 ] free@32/8+8 "},
        {"7 bytes left after the last box", cat({box("free", {}), Buf(7, 0xFF)}), "free@8/8+8 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe_box_nodes(parse_box_tree(c.data, 0)), c.tree);
    }
}

TEST(ParseBoxTree, GoesNoDeeperThanTheBound) {
    Buf data = box("free", {});
    // With the free box inside, the data is kMaxBoxDepth + 6 levels deep, so a parser that stops
    // early and one that goes too far both miss the expected count.
    for (std::size_t i = 0; i < kMaxBoxDepth + 5; ++i) data = box("moov", data);
    std::size_t depth = 0;
    auto level = parse_box_tree(data, 0);
    while (!level.empty()) {
        ++depth;
        level = level.front().children;
    }
    EXPECT_EQ(depth, kMaxBoxDepth);
}

}  // namespace
}  // namespace tavrinel::container::isobmff
