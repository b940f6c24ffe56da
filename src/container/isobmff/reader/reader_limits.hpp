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

namespace tavrinel::container::isobmff {

// Samples the sample tables of one movie may describe, all tracks together: about 38 hours of
// 30 fps video. A constant 'stsz' size lets a few bytes declare any count, so the count alone
// must not decide what is allocated.
inline constexpr std::size_t kMaxMovieSamples = std::size_t{1} << 22;

// Entries read from one 'elst'. Real files carry one or two; each edit costs a pass over the
// track's samples.
inline constexpr std::size_t kMaxEdits = 1024;

// Samples visited while applying one track's edit list (searching and appending, all edits
// together); edits past this budget are not applied.
inline constexpr std::uint64_t kMaxEditListWork = std::uint64_t{1} << 26;

}  // namespace tavrinel::container::isobmff
