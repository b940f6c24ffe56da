#pragma once
// The push reader of MP4 and fragmented MP4. The host pushes the byte stream in slices of any
// size; the reader consumes each top-level box once it is wholly buffered, learns the tracks from
// the first movie box that has any, and queues samples as packets for pop_sample. It reports no
// error: input it cannot use yields no tracks or packets.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "container/isobmff/cenc/decryption_key.hpp"
#include "container/isobmff/reader/movie_fragment.hpp"
#include "container/isobmff/reader/mp4_track.hpp"
#include "container/isobmff/reader/sample_table.hpp"
#include "container/isobmff/cenc/track_protection.hpp"
#include "core/bytes.hpp"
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
    // below its header, or a box larger than kMaxHeldInput other than an 'mdat' passed over in
    // place) or came to hold more than kMaxHeldInput bytes it still needs. It then releases its
    // input and ignores later pushes.
    bool halted() const { return halted_; }

private:
    // One track's sample-table samples, in decode order, from `next` on still to emit.
    struct TableQueue {
        std::vector<SampleRef> samples;
        // Per position: the lowest file offset from there to the end, so that compaction keeps
        // every byte a waiting sample of this track may still need.
        std::vector<std::uint64_t> lowest_offset_from;
        std::size_t next = 0;
    };
    // The front of a track's queue, ordered by where its bytes lie in the file.
    struct QueueFront {
        std::uint64_t file_offset = 0;
        std::uint32_t track_index = 0;
        friend bool operator>(const QueueFront& a, const QueueFront& b) {
            return a.file_offset != b.file_offset ? a.file_offset > b.file_offset : a.track_index > b.track_index;
        }
    };
    // An 'mdat' payload kept while no track is known: the movie that comes later may place its
    // samples there.
    struct MdatChunk {
        Bytes payload;
        std::uint64_t offset = 0;  // absolute, of the first payload byte
    };
    // A 'traf' waiting for its 'mdat', with its 'senc' entries read.
    struct PendingFragment {
        TrackFragment fragment;
        std::vector<SencEntry> senc;
    };

    void walk_top_level();
    void read_moov(std::span<const std::uint8_t> payload);
    void read_moof(std::span<const std::uint8_t> payload, std::uint64_t moof_offset);
    void read_mdat(std::span<const std::uint8_t> payload, std::uint64_t payload_offset);
    void emit_fragment(PendingFragment& pending, std::span<const std::uint8_t> mdat, std::uint64_t mdat_offset,
                       std::uint64_t& cursor);
    void emit_table_samples(std::uint64_t frontier);
    std::optional<std::span<const std::uint8_t>> table_sample_bytes(const SampleRef& ref,
                                                                    std::uint64_t frontier) const;
    void emit(std::span<const std::uint8_t> bytes, const TrackProtection* protection, const SencEntry* senc,
              MediaPacket packet);
    std::uint64_t held_bytes() const;
    std::optional<std::uint64_t> lowest_waiting_offset() const;
    void compact();
    void halt();

    std::vector<std::uint8_t> input_;  // unconsumed input, from the last compaction on
    std::size_t position_ = 0;         // in input_, of the next top-level box
    std::uint64_t base_offset_ = 0;    // absolute stream offset of input_[0]
    std::vector<Mp4Track> tracks_;
    std::vector<TrackProtection> protections_;
    std::vector<std::vector<SencEntry>> table_senc_;  // per track, from 'senc' in 'stbl'
    std::vector<TrackExtends> track_extends_;
    // Sample-table samples go out in the order their bytes lie in the file (each track's in
    // decode order), so that a progressive file is read in one pass and its input dropped as it
    // goes, instead of being held whole until the last track's samples can go out.
    std::vector<TableQueue> table_queues_;
    std::vector<QueueFront> fronts_;  // min-heap by file offset, one entry per unfinished track
    // Bytes of the 'mdat' being passed over in place: once the tracks are known and no fragment
    // waits for it, its payload is only the sample tables' data and need not arrive whole.
    std::uint64_t mdat_left_ = 0;
    // Sample-table bytes are taken from input only from the end of the movie on (earlier ones
    // only from kept 'mdat' payloads), so that how the input was chunked never decides.
    std::uint64_t table_data_from_ = 0;
    std::vector<MdatChunk> kept_;
    std::vector<PendingFragment> pending_;  // of the last 'moof', until its 'mdat'
    // Per track index: where the next fragment's decode times go on when it has no 'tfdt'.
    std::vector<std::int64_t> next_fragment_time_;
    std::deque<MediaPacket> output_;
    std::optional<DecryptionKey> key_;
    bool halted_ = false;
};

}  // namespace tavrinel::container::isobmff
