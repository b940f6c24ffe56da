#pragma once
// What the MP4 reader accepts from a file at most, each bound with the reason for its size. Input
// beyond a bound is treated like any other input the reader cannot use.

#include <cstddef>
#include <cstdint>

namespace tavrinel::container::isobmff {

// Boxes nested deeper than this are not descended into. Real files nest about ten deep at most
// (moov/trak/mdia/minf/stbl/stsd/encv/sinf/schi/tenc).
inline constexpr std::size_t kMaxBoxDepth = 32;

// Unconsumed input the push reader holds: a top-level box must fit in it whole. 1 GiB keeps a
// movie box, or a whole recording of about a quarter of an hour at 8 Mbit/s, in memory.
inline constexpr std::uint64_t kMaxHeldInput = std::uint64_t{1} << 30;

// Tracks read from one movie box; later 'trak' boxes are ignored. Far more than real files carry,
// and it keeps a movie box of empty 'trak' boxes from multiplying into a large track list.
inline constexpr std::size_t kMaxTracks = 1024;

// Samples described by one fragment (and 'senc' entries read for it): about 2.4 hours of 30 fps
// video or 1.5 hours of AAC frames at 48 kHz. Bounds above all the samples whose description
// occupies no bytes (a 'trun' without per-sample fields), whose number only the declared count
// decides.
inline constexpr std::size_t kMaxFragmentSamples = std::size_t{1} << 18;

}  // namespace tavrinel::container::isobmff
