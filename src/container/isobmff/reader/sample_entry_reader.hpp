#pragma once
// Reads a track's first sample entry: its codec kind, codec configuration, picture size and, for
// 'encv' and 'enca', its protection. Each reader sets what it finds and leaves every other field
// as it was, so a later sample description of the same track overwrites only what it carries.

#include <cstdint>
#include <span>

#include "container/codec_map.hpp"
#include "container/isobmff/reader/mp4_track.hpp"
#include "container/isobmff/cenc/track_protection.hpp"

namespace tavrinel::container::isobmff {

// The 'stsd' payload: only its first entry is read, whatever the entry count says. An entry of a
// type not listed here changes nothing.
void read_sample_description(std::span<const std::uint8_t> stsd, Mp4Track& track,
                             TrackProtection& protection);

// The body of a visual entry (after its box header): the codec kind, the width and height at
// body offsets 24 and 26, and the payload of the first child box of `config_type` from offset 78.
void parse_visual_entry(std::span<const std::uint8_t> body, std::uint32_t config_type,
                        Mp4CodecKind kind, Mp4Track& track);

// 'mp4a': codec kind Aac and the AudioSpecificConfig of the first 'esds' child (from offset 28).
void parse_mp4a_entry(std::span<const std::uint8_t> body, Mp4Track& track);

// 'Opus': codec kind Opus and an OpusHead built from the first 'dOps' child (from offset 28):
// 19 bytes, or 21 plus the channel count with a channel mapping table. A 'dOps' shorter than
// its fields gives no configuration.
void parse_opus_entry(std::span<const std::uint8_t> body, Mp4Track& track);

// 'encv' (visual) or 'enca': read as the original format its 'frma' names ('avc1' or 'mp4a'
// when there is none), and the protection from 'schm' and 'tenc'.
void parse_protected_entry(std::span<const std::uint8_t> body, bool visual, Mp4Track& track,
                           TrackProtection& protection);

}  // namespace tavrinel::container::isobmff
