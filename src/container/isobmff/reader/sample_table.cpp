/*
 * Turns the payload of a 'stbl' box into one SampleRef per sample. The tables are first collected
 * as views into that payload, then parse_stbl creates the list from 'stsz' and fills it in passes:
 * durations, composition offsets, file offsets, decode times and key frames. The order matters,
 * because file offsets add up the sizes and decode times add up the durations set earlier. A pass
 * that cannot cover all samples makes the whole result empty, so a caller never gets a partly
 * filled list.
 */
#include "container/isobmff/reader/sample_table.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "container/isobmff/box_header.hpp"
#include "container/isobmff/reader/box_walk.hpp"
#include "core/byte_reader.hpp"
#include "core/saturating.hpp"

namespace tavrinel::container::isobmff {

namespace {

// A table of fixed-size entries after the version, flags and entry count: only the entries that
// fit in the payload count, whatever the declared count says.
struct Table {
    // A view of the caller's bytes, not a copy: a Table may not outlive the payload it was read
    // from.
    std::span<const std::uint8_t> entries;
    std::size_t entry_size = 0;
    std::size_t count = 0;
    std::uint8_t version = 0;
    bool present = false;

    // Does no range check, so i must be below count.
    std::span<const std::uint8_t> entry(std::size_t i) const { return entries.subspan(i * entry_size, entry_size); }
};

Table read_table(std::span<const std::uint8_t> payload, std::size_t entry_size) {
    Table table;
    // Set ahead of the length check: a box too short for its header is present with no entries.
    // For 'stss' this matters, as its mere presence stops samples from being key frames by
    // default.
    table.present = true;
    table.entry_size = entry_size;
    if (payload.size() < 8) return table;
    table.version = payload[0];
    // With 8-byte entries, a 30-byte payload has room for (30 - 8) / 8 = 2, so a declared count of
    // 5 becomes 2 and the 6 spare bytes are dropped.
    const std::size_t fit = (payload.size() - 8) / entry_size;
    table.count = std::min<std::size_t>(load_be32(payload, 4), fit);
    table.entries = payload.subspan(8, table.count * entry_size);
    return table;
}

// Holds either one size for all samples or a list of sizes. With a constant size no bytes back the
// count, so only the caller's sample limit bounds it.
struct SampleSizes {
    std::uint32_t constant = 0;
    std::uint32_t count = 0;
    std::span<const std::uint8_t> entries;  // count u32 sizes when constant is 0
    bool present = false;
};

SampleSizes read_stsz(std::span<const std::uint8_t> payload) {
    SampleSizes sizes;
    if (payload.size() < 12) return sizes;
    sizes.constant = load_be32(payload, 4);
    sizes.count = load_be32(payload, 8);
    if (sizes.constant == 0) {
        // Stricter than read_table: a size list that is cut short makes the box count as absent.
        // Dividing the bytes at hand, not multiplying the count, keeps the comparison free of
        // overflow.
        if ((payload.size() - 12) / 4 < sizes.count) return sizes;  // the whole box is ignored
        sizes.entries = payload.subspan(12, std::size_t{sizes.count} * 4);
    }
    sizes.present = true;
    return sizes;
}

struct Tables {
    Table stts, ctts, stss, stsc, chunks;
    bool wide_chunks = false;
    SampleSizes stsz;
};

// When a box type occurs twice, the later one replaces the earlier. 'stco' and 'co64' share one
// slot, so the width flag is set along with either.
Tables read_tables(std::span<const std::uint8_t> stbl) {
    Tables t;
    BoxWalk walk(stbl);
    while (const auto box = walk.next()) {
        if (box->type == fourcc("stts")) t.stts = read_table(box->payload, 8);
        else if (box->type == fourcc("ctts")) t.ctts = read_table(box->payload, 8);
        else if (box->type == fourcc("stss")) t.stss = read_table(box->payload, 4);
        else if (box->type == fourcc("stsc")) t.stsc = read_table(box->payload, 12);
        else if (box->type == fourcc("stsz")) t.stsz = read_stsz(box->payload);
        else if (box->type == fourcc("stco")) {
            t.chunks = read_table(box->payload, 4);
            t.wide_chunks = false;
        } else if (box->type == fourcc("co64")) {
            t.chunks = read_table(box->payload, 8);
            t.wide_chunks = true;
        }
    }
    return t;
}

// Repeats each entry's value (at byte 4 of the entry) its count (byte 0) times into field; false
// when the table covers fewer than all samples.
template <class Assign>
bool expand_runs(const Table& table, std::vector<SampleRef>& samples, Assign assign) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < table.count && at < samples.size(); ++i) {
        const std::uint32_t count = load_be32(table.entry(i), 0);
        const std::uint32_t value = load_be32(table.entry(i), 4);
        // A run that reaches past the last sample is cut: with 10 samples, 8 of them done, a count
        // of 5 ends at 10.
        const std::size_t end = std::min<std::size_t>(samples.size(), at + std::size_t{count});
        for (; at < end; ++at) assign(samples[at], value);
    }
    return at == samples.size();
}

// Version 1 stores a signed number, so 0xFFFFFFFF is -1. Other versions are read as unsigned and
// held at the largest signed value, which keeps a huge offset from turning negative.
std::int32_t composition_offset(std::uint32_t stored, std::uint8_t version) {
    if (version == 1) return static_cast<std::int32_t>(stored);
    return static_cast<std::int32_t>(std::min<std::uint32_t>(stored, 0x7FFFFFFF));
}

// Each 'stsc' entry holds from its first chunk up to the chunk before the next entry's first, the
// last one to the end. With 4 chunks, the entries (first 1, 3 per chunk) and (first 3, 2 per
// chunk) place 3 + 3 + 2 + 2 = 10 samples.
bool place_in_chunks(const Tables& t, std::vector<SampleRef>& samples) {
    const std::size_t chunk_count = t.chunks.count;
    std::size_t placed = 0;
    for (std::size_t i = 0; i < t.stsc.count && placed < samples.size(); ++i) {
        // Chunk numbers start at 1; a 0 is read as 1 so that first - 1 below cannot wrap around.
        const std::uint32_t first = std::max<std::uint32_t>(load_be32(t.stsc.entry(i), 0), 1);
        const std::uint32_t per_chunk = load_be32(t.stsc.entry(i), 4);
        std::size_t end = chunk_count;
        if (i + 1 < t.stsc.count) {
            const std::uint32_t next = load_be32(t.stsc.entry(i + 1), 0);
            end = next == 0 ? 0 : std::min<std::size_t>(next - 1, chunk_count);
        }
        for (std::size_t chunk = first - 1; chunk < end && placed < samples.size(); ++chunk) {
            if (per_chunk == 0) return false;
            std::uint64_t offset = t.wide_chunks ? load_be64(t.chunks.entry(chunk), 0) : load_be32(t.chunks.entry(chunk), 0);
            for (std::uint32_t k = 0; k < per_chunk && placed < samples.size(); ++k) {
                samples[placed].file_offset = offset;
                // Samples lie back to back in a chunk, so each starts where the one before ends.
                offset = saturating_add(offset, samples[placed].size);
                ++placed;
            }
        }
    }
    return placed == samples.size();
}

}  // namespace

std::vector<SampleRef> parse_stbl(std::span<const std::uint8_t> stbl, std::size_t max_samples) {
    const Tables t = read_tables(stbl);
    const std::size_t count = t.stsz.present ? t.stsz.count : 0;
    // Tested before the list is allocated, so a declared count above max_samples costs no memory.
    if (count == 0 || count > max_samples || t.chunks.count == 0 || t.stsc.count == 0 || t.stts.count == 0) {
        return {};
    }
    std::vector<SampleRef> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i].number = static_cast<std::uint32_t>(i);
        samples[i].size = t.stsz.constant != 0 ? t.stsz.constant : load_be32(t.stsz.entries, 4 * i);
    }
    if (!expand_runs(t.stts, samples, [](SampleRef& s, std::uint32_t v) { s.duration = v; })) return {};
    // A 'ctts' without entries leaves all offsets at 0; one with entries has to cover every
    // sample.
    if (t.ctts.count != 0 || t.ctts.present) {
        const std::uint8_t version = t.ctts.version;
        if (t.ctts.count != 0 &&
            !expand_runs(t.ctts, samples, [version](SampleRef& s, std::uint32_t v) {
                s.composition_offset = composition_offset(v, version);
            })) {
            return {};
        }
    }
    if (!place_in_chunks(t, samples)) return {};

    std::uint64_t decode_time = 0;
    for (SampleRef& sample : samples) {
        // The running sum is unsigned and saturates; it is held at the signed maximum here so that
        // it cannot become a negative time.
        sample.decode_time = static_cast<std::int64_t>(
            std::min<std::uint64_t>(decode_time, std::numeric_limits<std::int64_t>::max()));
        decode_time = saturating_add(decode_time, sample.duration);
        // Without an 'stss' every sample is a key frame; with one, only those it lists.
        sample.keyframe = !t.stss.present;
    }
    for (std::size_t i = 0; i < t.stss.count; ++i) {
        const std::uint32_t number = load_be32(t.stss.entry(i), 0);
        // Sample numbers start at 1, so number 1 marks samples[0]. Numbers outside the list are
        // ignored.
        if (number >= 1 && number <= count) samples[number - 1].keyframe = true;
    }
    return samples;
}

}  // namespace tavrinel::container::isobmff
