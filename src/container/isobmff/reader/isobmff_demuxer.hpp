#pragma once
// The push reader of MP4 and fragmented MP4. The host pushes the byte stream in slices of any
// size; the reader walks the top-level boxes as they become complete, learns the tracks from the
// first movie box that has any, and hands samples out as packets when polled. Work is done as
// packets are polled: at most kMaxQueuedPackets wait at a time, so counts declared by the input
// never turn into that many packets held at once. Input it cannot use yields no tracks or
// packets; only a top-level box it can never consume, or input past its bound, is an error.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "container/isobmff/cenc/decryption_key.hpp"
#include "container/isobmff/cenc/track_protection.hpp"
#include "container/isobmff/reader/isobmff_read_error.hpp"
#include "container/isobmff/reader/movie_fragment.hpp"
#include "container/isobmff/reader/mp4_track.hpp"
#include "container/isobmff/reader/sample_table.hpp"
#include "core/media_packet.hpp"
#include "core/push_buffer.hpp"
#include "core/push_reader.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"

namespace tavrinel::container::isobmff {

class IsoBmffDemuxer {
public:
    using Error = IsoBmffReadError;

    // Packets made ready ahead of the host's polls, at most.
    static constexpr std::size_t kMaxQueuedPackets = 256;

    IsoBmffDemuxer();

    // Appends the bytes (an empty slice is allowed) and reads on as far as the queue allows.
    // InputFull, appending nothing, when the unread input would pass kMaxHeldInput while packets
    // wait to be polled. When the reader stops for good (a box it can never consume, or more than
    // kMaxHeldInput that it needs), the push answers success and the poll reports why; later
    // pushes are ignored.
    Status<Error> push_bytes(std::span<const std::uint8_t> data);

    // The oldest packet; none while more input is needed; once, after the last packet, the error
    // that stopped the reader.
    Result<std::optional<MediaPacket>, Error> poll_packet();

    // One description per track, in the tracks' order; empty until a movie box with at least
    // one 'trak' has been read, and never changed after.
    const std::vector<StreamInfo>& streams() const { return streams_; }
    std::span<const Mp4Track> tracks() const { return tracks_; }
    // One entry per track, in the same order.
    std::span<const TrackProtection> protections() const { return protections_; }
    // The protection of the track with that 'tkhd' track_ID (the first, should several share
    // it); none for an unknown track_ID.
    const TrackProtection* protection_for_track_id(std::uint32_t track_id) const;

    // One key for every protected track, used for samples whose bytes arrive in later pushes;
    // samples complete before keep the key they had. A key no sample can use any more is wiped.
    void set_decryption_key(std::span<const std::uint8_t, 16> key);
    void clear_decryption_key();
    bool has_decryption_key() const;

    // True once the reader stopped for good: it then holds no input and takes none.
    bool stopped() const { return stopped_; }

private:
    // One track's sample-table samples, in decode order, from `next` on still to emit.
    struct TableQueue {
        std::vector<SampleRef> samples;
        // Per position: the lowest file offset from there to the end, so that the input keeps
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
    // Absolute stream offsets [from, to).
    struct Range {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
    };
    // A 'traf' waiting for its 'mdat', with its 'senc' entries read.
    struct PendingFragment {
        TrackFragment fragment;
        std::vector<SencEntry> senc;
    };
    // The fragments of the last 'moof' being handed out from their 'mdat', sample by sample.
    struct FragmentOutput {
        std::vector<PendingFragment> fragments;
        Range mdat;  // the payload
        std::size_t fragment = 0;
        std::size_t run = 0;
        std::uint32_t sample = 0;
        bool started = false;  // the current fragment's track and time are set
        std::optional<std::size_t> track_index;
        std::int64_t dts = 0;
        std::uint64_t cursor = 0;  // where runs without a data offset of their own begin
        std::size_t number = 0;    // of the sample in its fragment: its 'senc' entry
    };
    // The key from a stream offset on: samples whose bytes are complete only after `from` use it.
    struct KeyChange {
        std::uint64_t from = 0;
        std::optional<DecryptionKey> key;
    };

    void advance();
    bool step_walk();
    void read_moov(std::span<const std::uint8_t> payload);
    void read_moof(std::span<const std::uint8_t> payload, std::uint64_t moof_offset);
    void begin_mdat(Range payload);
    bool emit_fragment_sample();
    bool emit_table_sample(std::uint64_t frontier);
    // False when the sample's bytes can never be held whole, as the movie is read: they lie in no
    // 'mdat' kept from before it, and start before its end or end past the last stream offset.
    bool table_bytes_may_come(const SampleRef& ref) const;
    bool table_sample_ready(const SampleRef& ref, std::uint64_t frontier) const;
    void emit(Range bytes, const TrackProtection* protection, const SencEntry* senc, std::uint64_t ready,
              MediaPacket packet);
    const DecryptionKey* key_for(std::uint64_t ready) const;
    std::optional<std::uint64_t> lowest_waiting_offset() const;
    void expect_table_samples();
    void drop_unneeded_input();
    void stop_walk(std::uint64_t at, Error error);
    bool finished() const;
    void stop();

    PushBuffer input_;
    std::uint64_t walk_at_ = 0;  // stream offset of the next top-level box
    // End of the 'mdat' being passed over in place: its bytes are read where they lie, by the
    // sample tables (or kept for the movie to come), and need not arrive whole.
    std::uint64_t mdat_end_ = 0;
    // Where the walk met a box it can never consume: samples whose bytes lie before go out, then
    // the reader stops with failure_.
    std::optional<std::uint64_t> stop_at_;
    std::optional<Error> failure_;
    bool failure_reported_ = false;
    bool stopped_ = false;

    std::vector<Mp4Track> tracks_;
    std::vector<StreamInfo> streams_;
    std::vector<TrackProtection> protections_;
    std::vector<std::vector<SencEntry>> table_senc_;  // per track, from 'senc' in 'stbl'
    std::vector<TrackExtends> track_extends_;
    // Sample-table samples go out in the order their bytes lie in the file (each track's in
    // decode order), so that a progressive file is read in one pass and its input dropped as it
    // goes, instead of being held whole until the last track's samples can go out.
    std::vector<TableQueue> table_queues_;
    std::vector<QueueFront> fronts_;  // min-heap by file offset, one entry per unfinished track
    // Sample-table bytes are taken from input only from the end of the movie on (earlier ones
    // only from 'mdat' payloads that came before it), so that how the input was chunked never
    // decides.
    std::uint64_t table_data_from_ = 0;
    std::vector<Range> kept_;  // 'mdat' payloads before the movie, held in the input
    // Where the sample-table sample that came next lay when samples were last declared.
    std::optional<std::uint64_t> declared_from_;
    std::vector<PendingFragment> pending_;  // of the last 'moof', until its 'mdat'
    std::optional<FragmentOutput> fragment_output_;
    // Per track index: where the next fragment's decode times go on when it has no 'tfdt'.
    std::vector<std::int64_t> next_fragment_time_;
    std::deque<MediaPacket> output_;
    std::deque<KeyChange> keys_;
};

static_assert(PushReader<IsoBmffDemuxer>);

}  // namespace tavrinel::container::isobmff
