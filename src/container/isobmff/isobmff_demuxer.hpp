#pragma once
// The push reader of MP4 and fragmented MP4. The host pushes the byte stream in slices of any
// size; the reader consumes each top-level box once it is wholly buffered, learns the tracks from
// the first movie box that has any, and queues samples as packets for pop_sample. It reports no
// error: input it cannot use yields no tracks or packets.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "container/isobmff/decryption_key.hpp"
#include "container/isobmff/mp4_track.hpp"
#include "container/isobmff/track_protection.hpp"
#include "core/media_packet.hpp"

namespace tavrinel::container::isobmff {

class IsoBmffDemuxer {
public:
    // Appends the bytes (an empty slice is allowed) and reads every top-level box now complete.
    void push_bytes(std::span<const std::uint8_t> data);

    // The oldest queued packet, removed; none when the queue is empty.
    std::optional<MediaPacket> pop_sample();

    // Empty until a movie box with at least one 'trak' has been read; never changes after.
    std::span<const Mp4Track> tracks() const { return tracks_; }
    // One entry per track, in the same order.
    std::span<const TrackProtection> protections() const { return protections_; }
    // The protection of the track with that 'tkhd' track_ID (the first, should several share
    // it); none for an unknown track_ID.
    const TrackProtection* protection_for_track_id(std::uint32_t track_id) const;

    // One key for every protected track, used for samples emitted by later pushes; packets
    // already queued keep their bytes. The key replaced or cleared is wiped.
    void set_decryption_key(std::span<const std::uint8_t, 16> key);
    void clear_decryption_key();
    bool has_decryption_key() const { return key_.has_value(); }

    // True once the reader met a top-level box it can never consume (a size field of 0, a size
    // below its header, or a box larger than kMaxHeldInput) or came to hold more than
    // kMaxHeldInput unconsumed bytes. It then releases its input and ignores later pushes.
    bool halted() const { return halted_; }

private:
    void walk_top_level();
    void read_moov(std::span<const std::uint8_t> payload);
    void compact();
    void halt();

    std::vector<std::uint8_t> input_;  // unconsumed input, from the last compaction on
    std::size_t position_ = 0;         // in input_, of the next top-level box
    std::uint64_t base_offset_ = 0;    // absolute stream offset of input_[0]
    std::vector<Mp4Track> tracks_;
    std::vector<TrackProtection> protections_;
    std::deque<MediaPacket> output_;
    std::optional<DecryptionKey> key_;
    bool halted_ = false;
};

}  // namespace tavrinel::container::isobmff
