#pragma once
// Reads a movie box ('moov') into its tracks: identity, time base, sample entry, protection.

#include <cstdint>
#include <span>
#include <vector>

#include "container/isobmff/mp4_track.hpp"
#include "container/isobmff/track_protection.hpp"

namespace tavrinel::container::isobmff {

struct ParsedTrack {
    Mp4Track track;
    TrackProtection protection;
    // The 'mvhd' timescale in force when the track was read (1000 without one): the unit of the
    // track's edit list.
    std::uint32_t movie_timescale = 1000;
};

// The 'moov' payload: one ParsedTrack per 'trak', in order, at most kMaxTracks.
std::vector<ParsedTrack> parse_moov(std::span<const std::uint8_t> moov);

// One 'trak' payload, read with the movie timescale known at that point. Boxes shorter than the
// fields they should hold are ignored; a later box of a kind overwrites what an earlier one gave.
ParsedTrack parse_trak(std::span<const std::uint8_t> trak, std::uint32_t movie_timescale);

}  // namespace tavrinel::container::isobmff
