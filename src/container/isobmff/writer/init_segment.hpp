#pragma once
// The initialisation segment of a fragmented MP4 stream: ftyp, then moov describing every track
// with an empty sample table and a track-extends default, so that all samples follow in movie
// fragments. Times and durations here are all 0.

#include <cstdint>
#include <span>
#include <vector>

#include "container/isobmff/writer/mp4_track_config.hpp"

namespace tavrinel::container::isobmff {

// Brands isom, iso2, the sample entry type of the first video track (when there is one), mp41.
void write_ftyp(std::vector<std::uint8_t>& out, std::span<const Mp4TrackConfig> tracks);

// mvhd, one trak per track in the given order, mvex with one trex per track. Every track's time
// base must name a unit (media_timescale); the writer checks that at registration.
void write_moov(std::vector<std::uint8_t>& out, std::span<const Mp4TrackConfig> tracks);

// stsd with the track's one sample entry, then empty stts, stsc, stsz and stco.
void write_stbl(const Mp4TrackConfig& track, std::vector<std::uint8_t>& out);

}  // namespace tavrinel::container::isobmff
