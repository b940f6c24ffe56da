// Common Encryption: the 'tenc' and 'senc' boxes, the counter block, counter-mode decryption
// against keystreams made by the openssl tool, and samples encrypted by ffmpeg's MP4 muxer.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <new>
#include <sstream>

#include "platform/aes_ctr.hpp"
#include "container/isobmff/cenc/cenc_decrypt.hpp"
#include "container/isobmff/cenc/decryption_key.hpp"
#include "container/isobmff/reader/isobmff_demuxer.hpp"
#include "container/isobmff/reader/reader_limits.hpp"
#include "container/isobmff/cenc/track_protection.hpp"
#include "container/isobmff/demuxer_test_support.hpp"

namespace tavrinel::container::isobmff {
namespace {

using testing::Buf;
using testing::be;
using testing::cat;
using testing::fixture;
using testing::hex;
using testing::hex_bytes;

// One keystream the openssl tool made (tests/fixtures/cenc/make_fixtures.sh).
struct Keystream {
    std::string name;
    Buf key;
    platform::CounterBlock counter{};
    Buf bytes;
};

// Reads the listing row by row as name, key, counter and length, and takes the keystream itself
// from the file that carries the row's name. The checks here are EXPECTs because a function that
// returns a value cannot use gtest's ASSERT macros.
std::vector<Keystream> keystreams() {
    const Buf listing = fixture("cenc/keystreams.txt");
    std::istringstream lines(std::string(listing.begin(), listing.end()));
    std::vector<Keystream> out;
    std::string name, key, counter;
    std::size_t length = 0;
    // The loop ends at the first row that does not parse, without an error of its own. The count
    // of 4 checked after it is what exposes a damaged or shortened listing.
    while (lines >> name >> key >> counter >> length) {
        Keystream k{name, hex_bytes(key), {}, fixture("cenc/" + name + ".keystream")};
        const Buf block = hex_bytes(counter);
        std::copy(block.begin(), block.end(), k.counter.begin());
        // Catches a keystream file that was cut or regenerated without its listing, before a wrong
        // length shows up as a puzzling decryption failure.
        EXPECT_EQ(k.bytes.size(), length) << name;
        out.push_back(std::move(k));
    }
    EXPECT_EQ(out.size(), 4u);
    return out;
}

// Loads the fixtures once, on first use; the static vector never changes afterwards, so the
// returned references stay valid across tests. An unknown name records a failure and still returns
// the first keystream, since a reference has to refer to something.
const Keystream& keystream(const std::string& name) {
    static const std::vector<Keystream> all = keystreams();
    for (const Keystream& k : all) {
        if (k.name == name) return k;
    }
    ADD_FAILURE() << "no keystream " << name;
    return all.front();
}

// A recognisable sample: byte i is i * 7 + 3.
Buf pattern(std::size_t size) {
    // The values wrap at 256, so byte 36 is 255 and byte 37 is 6. As 7 is odd, the sequence
    // repeats only after 256 bytes, and data shifted by a few bytes cannot pass for the original.
    Buf data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return data;
}

// Counter mode XORs the data with a keystream, so the expected bytes are worked out here from the
// openssl keystream without calling the code under test. An empty subsample list makes the whole
// sample one protected range.
TEST(CencDecrypt, WholeSampleTakesTheKeystreamOpensslMakes) {
    // 8-byte IV with the block number after it, a 16-byte IV, and the 128-bit counter wrapping
    // and carrying from its low half into its high half.
    for (const std::string name : {"iv8_whole_sample", "iv16", "counter_all_ones", "counter_low_half_ones"}) {
        SCOPED_TRACE(name);
        const Keystream& k = keystream(name);
        Buf data = pattern(k.bytes.size());
        Buf expected = data;
        for (std::size_t i = 0; i < data.size(); ++i) expected[i] ^= k.bytes[i];
        ASSERT_TRUE(cenc_decrypt(k.key, k.counter, 0, 0, data, {}).ok());
        EXPECT_EQ(hex(data), hex(expected));
    }
}

// A single cipher object serves a whole pass and must remember how far into the current 16-byte
// block it got. With pieces of 5 bytes, the fourth covers bytes 15 to 19 and so crosses into the
// second block.
TEST(CencDecrypt, KeystreamContinuesAcrossPiecesThatEndInsideABlock) {
    const Keystream& k = keystream("iv8_whole_sample");
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{15}, std::size_t{17}, std::size_t{33}}) {
        SCOPED_TRACE(piece);
        // Zeros XORed with the keystream give the keystream itself, so the result can be compared
        // with the fixture directly.
        Buf data(k.bytes.size(), 0);
        platform::Aes128Ctr ctr(std::span<const std::uint8_t, 16>(k.key.data(), 16), k.counter);
        for (std::size_t at = 0; at < data.size(); at += piece) {
            // The last piece is shortened to what is left, because the length need not be a
            // multiple of the piece size.
            ctr.apply(std::span(data).subspan(at, std::min(piece, data.size() - at)));
        }
        EXPECT_EQ(hex(data), hex(k.bytes));
    }
}

// The keystream moves on only over protected bytes: clear bytes use none of it, and a new range
// does not start at a new block. Restarting or aligning the counter per subsample would garble
// whatever follows the first range.
TEST(CencDecrypt, ProtectedRangesOfSubsamplesFormOneKeystream) {
    const Keystream& k = keystream("iv8_whole_sample");
    struct Case {
        const char* name;
        std::size_t size;
        std::vector<Subsample> subsamples;
    };
    // In the one-byte case, bytes 1, 3, 4, 7 and 9 take keystream bytes 0 to 4. In the NAL case,
    // bytes 5-35 take keystream 0-30 and bytes 46-95 take 31-80; the subsample between them
    // protects nothing and only moves the position on by 5.
    const Case cases[] = {
        // Bytes 5-24 take keystream 0-19, bytes 28-39 keystream 20-31; 0-4 and 25-27 stay.
        {"two ranges ending inside blocks", 40, {{5, 20}, {3, 12}}},
        {"ranges of one byte", 12, {{1, 1}, {1, 1}, {0, 1}, {2, 1}, {1, 1}}},
        {"NAL units as ffmpeg leaves them clear", 100, {{5, 31}, {5, 0}, {5, 50}}},
        {"clear bytes after the last range stay", 30, {{0, 17}}},
        {"a range of nothing", 20, {{20, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Buf original = pattern(c.size);
        Buf expected = original;
        // Two positions are kept: one in the sample, moved by clear and protected bytes alike, and
        // one in the keystream, moved by protected bytes only.
        std::size_t at = 0, stream = 0;
        for (const Subsample& s : c.subsamples) {
            at += s.clear_bytes;
            for (std::uint32_t i = 0; i < s.protected_bytes; ++i) expected[at++] ^= k.bytes[stream++];
        }
        Buf data = original;
        ASSERT_TRUE(cenc_decrypt(k.key, k.counter, 0, 0, data, c.subsamples).ok());
        EXPECT_EQ(hex(data), hex(expected));
    }
}

TEST(CencDecrypt, RefusesWhatItCannotDecrypt) {
    const Keystream& k = keystream("iv16");
    struct Case {
        const char* name;
        std::size_t key_size;
        std::uint8_t crypt_blocks;
        std::vector<Subsample> subsamples;
        CencError error;
    };
    // The sample is 40 bytes long, so the first two cases overrun it by a single byte: 5 + 20 + 3
    // + 13 and 41 + 0 are both 41. The largest counts add up to 4,295,032,830, more than 32 bits
    // hold.
    const Case cases[] = {
        {"ranges beyond the sample", 16, 0, {{5, 20}, {3, 13}}, CencError::subsample_overrun()},
        {"clear bytes beyond the sample", 16, 0, {{41, 0}}, CencError::subsample_overrun()},
        {"the largest counts", 16, 0, {{0xFFFF, 0xFFFFFFFF}}, CencError::subsample_overrun()},
        {"a pattern", 16, 1, {}, CencError::bad_pattern()},
        {"a 15-byte key", 15, 0, {}, CencError::bad_key_or_iv()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buf data = pattern(40);
        const auto result = cenc_decrypt(std::span(k.key).first(c.key_size), k.counter, c.crypt_blocks,
                                         0, data, c.subsamples);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.error);
    }
}

// Ranges are checked as they are reached, not up front, so a failed call can leave the buffer
// partly decrypted. Here bytes 2-11 are decrypted by the first range; the second would need bytes
// 14-113 of a 30-byte sample.
TEST(CencDecrypt, OverrunLeavesTheEarlierRangesDecryptedAndTheRestAsStored) {
    const Keystream& k = keystream("iv8_whole_sample");
    const Buf original = pattern(30);
    Buf data = original;
    const std::vector<Subsample> ranges = {{2, 10}, {2, 100}};
    EXPECT_FALSE(cenc_decrypt(k.key, k.counter, 0, 0, data, ranges).ok());
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(data[2 + i], original[2 + i] ^ k.bytes[i]);
    // Nothing from byte 12 on may change, not even the part of the second range that does lie
    // inside the sample.
    EXPECT_TRUE(std::equal(data.begin() + 12, data.end(), original.begin() + 12));
}

// Pins the numeric kinds and the exact wording, so that reordering the kinds or rewording a
// message fails here and cannot go unnoticed by code that depends on either.
TEST(CencError, KindsKeepTheirNumbersAndTexts) {
    EXPECT_EQ(static_cast<int>(CencError::subsample_overrun().kind()), 0);
    EXPECT_EQ(static_cast<int>(CencError::bad_pattern().kind()), 1);
    EXPECT_EQ(static_cast<int>(CencError::bad_key_or_iv().kind()), 2);
    EXPECT_EQ(CencError::subsample_overrun().message(), "subsample ranges exceed sample length");
    EXPECT_EQ(CencError::bad_pattern().message(), "pattern is not valid for this protection scheme");
    EXPECT_EQ(CencError::bad_key_or_iv().message(), "invalid key or iv length");
}

// An 8-byte IV fills the high half of the counter block and the low half starts at zero, leaving
// it to count blocks. A 16-byte IV is the starting counter as it stands. Other lengths are
// refused, not padded or cut.
TEST(NormalizeIv, PadsEightBytesAndTakesSixteenAsTheyAre) {
    struct Case {
        std::size_t size;
        const char* counter;  // hex, or "" for BadKeyOrIv
    };
    const Case cases[] = {
        {8, "0102030405060708 0000000000000000"},
        {16, "0102030405060708 090a0b0c0d0e0f10"},
        {0, ""}, {7, ""}, {12, ""}, {17, ""},
    };
    // 17 bytes, one more than the longest valid IV, so that the cases can take prefixes of up to
    // 17 from the same data.
    const Buf iv = hex_bytes("0102030405060708090a0b0c0d0e0f1011");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const auto counter = normalize_iv(std::span(iv).first(c.size));
        if (std::string(c.counter).empty()) {
            ASSERT_FALSE(counter.ok());
            EXPECT_EQ(counter.error(), CencError::bad_key_or_iv());
        } else {
            ASSERT_TRUE(counter.ok());
            // The expected text goes through hex_bytes and hex so that both sides are compared in
            // the same format.
            EXPECT_EQ(hex(*counter), hex(hex_bytes(c.counter)));
        }
    }
}

// A 'tenc' payload: version 0, flags, reserved bytes, then the given fields.
Buf tenc(std::uint8_t is_protected, std::uint8_t iv_size, const Buf& tail = {}) {
    // is_protected lands at byte 6, the IV size at byte 7 and the 16-byte key ID at bytes 8-23, 24
    // bytes in total. The tail begins at byte 24, where a constant IV's size byte is read.
    return cat({Buf{0, 0, 0, 0, 0, 0, is_protected, iv_size}, hex_bytes("0102030405060708090a0b0c0d0e0f10"), tail});
}

// A constant IV is looked for only when the track is protected and its per-sample IV size is 0; if
// it is then missing, cut short or of an unusable size, the whole box is rejected. An odd
// per-sample size such as 5 is passed on unchanged, so callers cannot take it as already checked.
TEST(ParseTenc, ReadsDefaultsAndTheConstantIvOnlyWhenItIsUsable) {
    struct Case {
        const char* name;
        Buf payload;
        bool present;
        bool is_protected = false;
        std::uint8_t iv_size = 0;
        const char* constant_iv = "";
    };
    const Buf iv16 = hex_bytes("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    // The 12-byte case is followed by 16 bytes of data, so it is the size that gets it refused and
    // not a lack of bytes. The cut case declares 16 and supplies 15.
    const Case cases[] = {
        {"per-sample IVs of 8 bytes", tenc(1, 8), true, true, 8},
        {"per-sample IVs of 16 bytes", tenc(1, 16), true, true, 16},
        {"an odd IV size stays as read", tenc(1, 5), true, true, 5},
        {"not protected", tenc(0, 0), true, false, 0},
        {"constant IV of 16 bytes", tenc(1, 0, cat({Buf{16}, iv16})), true, true, 0,
         "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"},
        {"constant IV of 8 bytes", tenc(1, 0, cat({Buf{8}, Buf(iv16.begin(), iv16.begin() + 8)})), true,
         true, 0, "a0a1a2a3a4a5a6a7"},
        {"constant IV of 12 bytes", tenc(1, 0, cat({Buf{12}, iv16})), false},
        {"constant IV cut short", tenc(1, 0, cat({Buf{16}, Buf(iv16.begin(), iv16.begin() + 15)})), false},
        {"constant IV size missing", tenc(1, 0), false},
        {"shorter than 24 bytes", Buf(23, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto te = parse_tenc(c.payload);
        ASSERT_EQ(te.has_value(), c.present);
        // A rejected box has no fields to compare; for those cases the defaults of the remaining
        // members are never looked at.
        if (!te) continue;
        EXPECT_EQ(te->is_protected, c.is_protected);
        EXPECT_EQ(te->per_sample_iv_size, c.iv_size);
        EXPECT_EQ(hex(te->kid), "0102030405060708090a0b0c0d0e0f10");
        EXPECT_EQ(hex(te->constant_iv.span()), c.constant_iv);
    }
}

// Entries as text: "IV/clear:protected,clear:protected;" per entry.
std::string describe(const std::vector<SencEntry>& entries) {
    // An entry without an IV starts with "/", and one without subsamples has nothing between "/"
    // and ";", so a missing part stays visible in the text.
    std::string out;
    for (const SencEntry& e : entries) {
        out += hex(e.iv.span()) + "/";
        for (const Subsample& s : e.subsamples.view()) {
            out += std::to_string(s.clear_bytes) + ":" + std::to_string(s.protected_bytes) + ",";
        }
        out += ";";
    }
    return out;
}

// The payload starts with 4 bytes of version and flags and a 4-byte count. An entry is an IV of
// the size given by the caller and, when flag 2 is set, a 2-byte number of subsamples followed by
// 6 bytes for each. The IV size is not in the box, so a wrong one would shift whatever is read
// after it.
TEST(ParseSenc, ReadsEntriesUntilTheCountOrTheFirstThatDoesNotFit) {
    const Buf iv_a = hex_bytes("1111111111111111"), iv_b = hex_bytes("2222222222222222");
    const Buf pair_5_20 = cat({be(5, 2), be(20, 4)}), pair_3_12 = cat({be(3, 2), be(12, 4)});
    const Buf six_pairs = cat({be(6, 2), pair_5_20, pair_3_12, pair_5_20, pair_3_12, pair_5_20, pair_3_12});
    struct Case {
        const char* name;
        Buf payload;
        std::uint8_t iv_size;
        const char* entries;
    };
    // Parsing keeps the entries that are complete and drops the first incomplete one whole: in the
    // cut case the second entry declares two pairs but holds one, and not even its IV is returned.
    // After two IVs, the 3 spare bytes of the count-1000 case are too few for a third. The 7-byte
    // payload ends inside the count field.
    const Case cases[] = {
        {"IVs only", cat({Buf{0, 0, 0, 0}, be(2, 4), iv_a, iv_b}), 8, "1111111111111111/;2222222222222222/;"},
        {"IVs and subsamples", cat({Buf{0, 0, 0, 2}, be(2, 4), iv_a, be(2, 2), pair_5_20, pair_3_12, iv_b, be(0, 2)}),
         8, "1111111111111111/5:20,3:12,;2222222222222222/;"},
        {"more subsamples than are held inline", cat({Buf{0, 0, 0, 2}, be(1, 4), iv_a, six_pairs}), 8,
         "1111111111111111/5:20,3:12,5:20,3:12,5:20,3:12,;"},
        {"a count beyond the entries present", cat({Buf{0, 0, 0, 0}, be(1000, 4), iv_a, iv_b, Buf{1, 2, 3}}), 8,
         "1111111111111111/;2222222222222222/;"},
        {"an entry cut inside its subsamples",
         cat({Buf{0, 0, 0, 2}, be(2, 4), iv_a, be(1, 2), pair_5_20, iv_b, be(2, 2), pair_5_20}), 8,
         "1111111111111111/5:20,;"},
        {"a count of 0", cat({Buf{0, 0, 0, 0}, be(0, 4), iv_a}), 8, ""},
        {"7 bytes", Buf{0, 0, 0, 0, 0, 0, 1}, 8, ""},
        {"no IV, subsamples only", cat({Buf{0, 0, 0, 2}, be(1, 4), be(1, 2), pair_3_12}), 0, "/3:12,;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(parse_senc(c.payload, c.iv_size)), c.entries);
    }
}

// The count comes from the file and can claim over four billion entries. The result has to be
// bounded by the bytes present and by kMaxFragmentSamples, or a tiny box could demand an enormous
// allocation.
TEST(ParseSenc, TheDeclaredCountAloneMakesNoEntries) {
    // No subsample flag is set, so with an IV size of 0 an entry takes no bytes, and the payload
    // length alone could never end the loop.
    const Buf payload = cat({Buf{0, 0, 0, 0}, be(0xFFFFFFFF, 4)});
    // Entries of no bytes say nothing that no entry does not say.
    EXPECT_TRUE(parse_senc(payload, 0).empty());
    // With bytes per entry, the payload decides.
    EXPECT_EQ(parse_senc(cat({payload, Buf(16, 0)}), 8).size(), 2u);
    // However many the payload could hold, no more than one fragment's worth.
    const Buf many = cat({Buf{0, 0, 0, 2}, be(0xFFFFFFFF, 4), Buf(2 * (kMaxFragmentSamples + 5), 0)});
    // Flag 2 with an IV size of 0 makes an entry just its 2-byte subsample count, here zero. The
    // payload therefore holds 5 entries more than the limit, and those are left out.
    EXPECT_EQ(parse_senc(many, 0).size(), kMaxFragmentSamples);
}

TrackEncryption protected_track(std::uint8_t iv_size, const Buf& constant_iv = {}) {
    // Only the fields that decide where the IV comes from are set; the key ID keeps its default.
    TrackEncryption te;
    te.is_protected = true;
    te.per_sample_iv_size = iv_size;
    te.constant_iv = CencIv::of(constant_iv);
    return te;
}

// The entry's own IV comes first and the track's constant IV stands in when the entry has none or
// there is no entry. Ranges are taken from the entry either way. An IV of unusable length fails
// like a missing one, with the same error.
TEST(DecryptSample, TakesTheIvFromTheEntryOrTheConstantIvAndFailsWithoutOne) {
    const Keystream& k = keystream("iv8_whole_sample");  // IV f0..f7, then the block number
    const Buf iv8 = hex_bytes("f0f1f2f3f4f5f6f7");
    // The 8-byte IV with the zero block number written out, so both forms must start the same
    // keystream and one fixture serves the valid cases.
    const Buf iv16 = hex_bytes("f0f1f2f3f4f5f6f70000000000000000");
    const Buf iv12 = hex_bytes("f0f1f2f3f4f5f6f700000000");
    SencEntry with_iv8{CencIv::of(iv8), {}};
    SencEntry with_iv16{CencIv::of(iv16), {}};
    SencEntry with_iv12{CencIv::of(iv12), {}};
    SencEntry no_iv{};
    SencEntry no_iv_with_ranges{};
    no_iv_with_ranges.subsamples.push_back({4, 16});
    struct Case {
        const char* name;
        TrackEncryption track;
        const SencEntry* entry;
        bool ok;
        std::size_t clear_lead = 0;  // bytes left clear before the keystream starts
        std::size_t decrypted = 40;
    };
    // With the range {4, 16}, bytes 0-3 stay clear, bytes 4-19 take keystream 0-15 and bytes 20-39
    // stay as they are.
    const Case cases[] = {
        {"entry IV of 8 bytes", protected_track(8), &with_iv8, true},
        {"entry IV of 16 bytes", protected_track(16), &with_iv16, true},
        {"entry without IV takes the constant IV", protected_track(0, iv8), &no_iv, true},
        {"entry without IV keeps its ranges", protected_track(0, iv16), &no_iv_with_ranges, true, 4, 16},
        {"no entry takes the constant IV", protected_track(0, iv8), nullptr, true},
        {"entry IV of 12 bytes", protected_track(12), &with_iv12, false},
        {"entry without IV and no constant IV", protected_track(8), &no_iv, false},
        {"no entry and no constant IV", protected_track(8), nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Buf original = pattern(40);
        Buf data = original;
        const auto result = decrypt_sample(data, k.key, c.track, c.entry);
        ASSERT_EQ(result.ok(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(result.error(), CencError::bad_key_or_iv());
            // Without a usable IV the sample must not be touched, unlike an overrun, which is
            // found only after earlier ranges are decrypted.
            EXPECT_EQ(data, original);
            continue;
        }
        Buf expected = original;
        for (std::size_t i = 0; i < c.decrypted; ++i) expected[c.clear_lead + i] ^= k.bytes[i];
        EXPECT_EQ(hex(data), hex(expected));
    }
}

// The return value says whether the sample can be used, not whether it was decrypted: samples of a
// clear track, or ones the 'tenc' marks clear, come back true and unchanged. False means they are
// still encrypted and must not be passed on as media.
TEST(UnprotectSample, DecryptsOnlyCencWithAKeyAndReportsEveryOtherProtectedSample) {
    const Keystream& k = keystream("iv8_whole_sample");
    const DecryptionKey key(std::span<const std::uint8_t, 16>(k.key.data(), 16));
    const SencEntry entry{CencIv::of(hex_bytes("f0f1f2f3f4f5f6f7")), {}};
    TrackProtection cenc{true, fourcc("cenc"), protected_track(8)};
    // A scheme of 0 stands for a missing 'schm' and is treated as cenc, while a scheme that is
    // present but different is refused even with a key and an IV at hand.
    TrackProtection no_schm{true, 0, protected_track(8)};
    TrackProtection cbcs{true, fourcc("cbcs"), protected_track(8)};
    TrackProtection no_tenc{true, fourcc("cenc"), std::nullopt};
    // A default TrackEncryption is not protected, so this track has a key and an entry and still
    // must not be decrypted; doing so would scramble clear data.
    TrackProtection marked_clear{true, fourcc("cenc"), TrackEncryption{}};
    TrackProtection clear_track{};
    struct Case {
        const char* name;
        const TrackProtection* protection;
        const DecryptionKey* key;
        const SencEntry* entry;
        bool usable;
        bool decrypted;
    };
    const Case cases[] = {
        {"cenc with a key", &cenc, &key, &entry, true, true},
        {"no 'schm' counts as cenc", &no_schm, &key, &entry, true, true},
        {"cenc without a key", &cenc, nullptr, &entry, false, false},
        {"cenc without IV information", &cenc, &key, nullptr, false, false},
        {"another scheme", &cbcs, &key, &entry, false, false},
        {"a protected entry without a usable 'tenc'", &no_tenc, &key, &entry, false, false},
        {"'tenc' marks the samples clear", &marked_clear, &key, &entry, true, false},
        {"a clear track", &clear_track, nullptr, nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Buf original = pattern(40);
        Buf data = original;
        EXPECT_EQ(unprotect_sample(data, *c.protection, c.key, c.entry), c.usable);
        Buf decrypted = original;
        for (std::size_t i = 0; i < decrypted.size(); ++i) decrypted[i] ^= k.bytes[i];
        // Refused samples are compared as well: they must keep their stored bytes, not end up half
        // changed.
        EXPECT_EQ(hex(data), hex(c.decrypted ? decrypted : original));
    }
}

// The key is built inside an array the test owns, so its bytes can still be examined after the
// object is gone. Reading a destroyed local or a freed heap object would be undefined.
TEST(DecryptionKey, WipesItsBytesWhenItGoes) {
    alignas(DecryptionKey) std::array<std::uint8_t, sizeof(DecryptionKey)> storage{};
    // None of the bytes is zero, so any byte left behind would show up in the check for zeros.
    const std::array<std::uint8_t, 16> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    auto* key = new (storage.data()) DecryptionKey(bytes);
    ASSERT_EQ(hex(key->bytes()), hex(bytes));
    // Placement new has no matching delete, so the destructor is called by hand, and just once,
    // since the array does not run it.
    key->~DecryptionKey();
    EXPECT_TRUE(std::all_of(storage.begin(), storage.end(), [](std::uint8_t b) { return b == 0; }));
}

std::vector<std::size_t> sizes_of(const std::string& name) {
    const Buf listing = fixture("mp4/" + name + ".sizes");
    std::istringstream lines(std::string(listing.begin(), listing.end()));
    std::vector<std::size_t> sizes;
    // Sizes are listed in sample order; reading stops at the end or at the first text that is not
    // a number.
    for (std::size_t size = 0; lines >> size;) sizes.push_back(size);
    return sizes;
}

// ffmpeg's encrypter against its own clear file of the same samples: the video samples carry
// subsamples (each NAL unit's length and header clear), the audio samples are whole.
TEST(CencDecrypt, RecoversTheSamplesFfmpegEncrypted) {
    // The file is used only for its track protection settings. Sample data, 'senc' payloads and
    // sizes come from separate fixtures, so this test does not depend on how the demuxer delivers
    // samples.
    const Buf file = fixture("mp4/h264_aac_cenc.mp4");
    IsoBmffDemuxer reader;
    EXPECT_TRUE(reader.push_bytes(file).ok());
    ASSERT_EQ(reader.tracks().size(), 2u);
    const std::array<std::uint8_t, 16> key = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                              0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    const DecryptionKey decryption_key(key);
    bool saw_subsamples = false;
    for (std::size_t track = 0; track < 2; ++track) {
        SCOPED_TRACE(track);
        // Fixture names count tracks from 1, the reader's lists from 0.
        const std::string base = "h264_aac_cenc.track" + std::to_string(track + 1);
        const TrackProtection& protection = reader.protections()[track];
        ASSERT_TRUE(protection.encryption.has_value());
        // The IV size read from this track's 'tenc' tells parse_senc where one entry ends and the
        // next begins.
        const auto entries = parse_senc(fixture("mp4/" + base + ".senc"), protection.encryption->per_sample_iv_size);
        const auto sizes = sizes_of(base);
        // Entry i belongs to sample i, so the numbers must agree before the loop indexes both by
        // the same i.
        ASSERT_EQ(entries.size(), sizes.size());
        Buf cipher = fixture("mp4/" + base + ".cipher");
        const Buf clear = fixture("mp4/" + base + ".clear");
        ASSERT_EQ(cipher.size(), clear.size());
        std::size_t at = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            SCOPED_TRACE(i);
            // Written as a subtraction from the bytes left, which cannot wrap because at never
            // passes the end. It has to hold before subspan, which requires the range to lie
            // inside the data.
            ASSERT_LE(sizes[i], cipher.size() - at);
            // A view into cipher, so decryption happens in place and the comparison below sees the
            // decrypted bytes. Counter mode keeps lengths, so the same offset applies in the clear
            // file.
            const auto sample = std::span(cipher).subspan(at, sizes[i]);
            saw_subsamples = saw_subsamples || entries[i].subsamples.size() > 1;
            EXPECT_TRUE(unprotect_sample(sample, protection, &decryption_key, &entries[i]));
            EXPECT_TRUE(std::equal(sample.begin(), sample.end(), clear.begin() + static_cast<std::ptrdiff_t>(at)));
            at += sizes[i];
        }
    }
    // Without this, a fixture made with whole-sample encryption only would pass while leaving
    // multi-range samples untested.
    EXPECT_TRUE(saw_subsamples);
}

}  // namespace
}  // namespace tavrinel::container::isobmff
