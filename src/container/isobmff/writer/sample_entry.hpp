#pragma once
// The one sample entry of a track's stsd: avc1, hvc1, av01 or vp09 with its configuration box,
// or mp4a with esds and Opus with dOps. A track without a configuration gets a placeholder one.

#include <string_view>

#include "container/isobmff/writer/box_writer.hpp"
#include "container/isobmff/writer/mp4_track_config.hpp"

namespace tavrinel::container::isobmff {

// The sample entry type of the kind ("avc1", ..., "mp4a", "Opus").
std::string_view sample_entry_type(Mp4CodecKind kind);

void write_sample_entry(BoxWriter& out, const Mp4TrackConfig& track);

}  // namespace tavrinel::container::isobmff
