#pragma once
// Reads a movie box ('moov') into its tracks: identity, time base, sample entry, protection.

#include <cstdint>
#include <span>
#include <vector>

#include "container/isobmff/reader/mp4_track.hpp"
#include "container/isobmff/reader/reader_limits.hpp"
#include "container/isobmff/cenc/sample_encryption.hpp"
#include "container/isobmff/reader/sample_table.hpp"
#include "container/isobmff/cenc/track_protection.hpp"

namespace tavrinel::container::isobmff {

struct ParsedTrack {
    Mp4Track track;
    TrackProtection protection;
    // The 'mvhd' timescale in force when the track was read (1000 without one): the unit of the
    // track's edit list.
    std::uint32_t movie_timescale = 1000;
    // In decode order, after the edit list; empty when the tables are missing or inconsistent.
    std::vector<SampleRef> samples;
    // From a 'senc' inside 'stbl' (progressive protected files), by sample number.
    std::vector<SencEntry> senc;
};

// The 'moov' payload: one ParsedTrack per 'trak', in order, at most kMaxTracks, with at most
// kMaxMovieSamples samples among them (a track that would pass it gets none).
std::vector<ParsedTrack> parse_moov(std::span<const std::uint8_t> moov);

// One 'trak' payload, read with the movie timescale known at that point. Boxes shorter than the
// fields they should hold are ignored; a later box of a kind overwrites what an earlier one gave.
// At most max_samples samples are read (none when the tables describe more).
ParsedTrack parse_trak(std::span<const std::uint8_t> trak, std::uint32_t movie_timescale,
                       std::size_t max_samples = kMaxMovieSamples);

}  // namespace tavrinel::container::isobmff
