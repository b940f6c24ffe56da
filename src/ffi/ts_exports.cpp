// The MPEG transport stream exports: the writer (create, tables, access units, close) and the
// reader (create, push, poll, streams, finish, close). The finish array's free function is with
// the other free functions.

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "container/mpegts/ts_media_demuxer.hpp"
#include "container/mpegts/ts_muxer.hpp"
#include "ffi/family.hpp"
#include "ffi/guard.hpp"
#include "ffi/hand_out.hpp"
#include "ffi/reader_exports.hpp"
#include "ffi/records.hpp"
#include "ffi/container_status.hpp"
#include "tavrinel/tavrinel.h"

// The inherited constructors let make_unique build the handle straight from a finished TsMuxer.
struct TavrinelTsMuxer : tavrinel::ffi::StateHandle<tavrinel::container::mpegts::TsMuxer> {
    using StateHandle::StateHandle;
};

// The reader and the stream descriptions last built from its streams, then the poisoned flag.
struct TavrinelTsDemuxer : tavrinel::ffi::StateHandle<tavrinel::container::mpegts::TsMediaDemuxer> {
    using StateHandle::StateHandle;
};

using namespace tavrinel;
using namespace tavrinel::ffi;
namespace mpegts = tavrinel::container::mpegts;

namespace {

using Family = ContainerFamily;

// Only these four codecs can be written to a transport stream here, and AAC is declared as
// ADTS-framed. The default branch takes both the other known codecs, such as Opus, and numbers
// that name no codec.
std::optional<mpegts::TsStreamKind> kind_of_codec(std::uint32_t codec) {
    switch (codec) {
        case TAVRINEL_CODEC_H264: return mpegts::TsStreamKind::H264;
        case TAVRINEL_CODEC_HEVC: return mpegts::TsStreamKind::Hevc;
        case TAVRINEL_CODEC_AAC: return mpegts::TsStreamKind::AacAdts;
        case TAVRINEL_CODEC_MP3: return mpegts::TsStreamKind::Mp3;
        default: return std::nullopt;
    }
}

// None when a codec has no stream type.
std::optional<std::vector<mpegts::TsStream>> streams_from_c(
    std::span<const TavrinelTsStream> records) {
    std::vector<mpegts::TsStream> streams;
    streams.reserve(records.size());
    for (const TavrinelTsStream& record : records) {
        const auto kind = kind_of_codec(record.codec);
        // One unmapped codec gives up the whole list. H264, AAC and VP9 together answer none, not
        // a list of two, so a muxer is never created with a requested stream silently left out.
        if (!kind) return std::nullopt;
        streams.push_back({record.pid, *kind});
    }
    return streams;
}

// Releases the payload of one record but not the record itself, which is an element of the array.
// It is the counterpart of packet_to_c for hand_out_array.
void release_packet_record(TavrinelPacket& record) noexcept {
    release_record_data(record.data, record.len);
}

}  // namespace

extern "C" {

TAVRINEL_API TavrinelTsMuxer* tavrinel_ts_muxer_create(std::uint16_t program_number,
                                                       std::uint16_t pmt_pid,
                                                       const TavrinelTsStream* streams,
                                                       std::size_t count_of_streams) noexcept {
    // A bad pointer and count, a codec without a stream kind and a refusal by TsMuxer::create all
    // answer nullptr alike, so the caller cannot tell them apart. The return type is written out
    // because the lambda returns both nullptr and a unique_ptr, which could not be deduced as one
    // type.
    return create<TavrinelTsMuxer>([&]() -> std::unique_ptr<TavrinelTsMuxer> {
        if (bad_data(streams, count_of_streams)) return nullptr;
        // After the bad_data test a NULL pointer can only come with a count of 0, which gives an
        // empty span. An empty list is not refused here; it goes on to TsMuxer::create, which
        // decides.
        const std::span<const TavrinelTsStream> records(streams,
                                                        streams == nullptr ? 0 : count_of_streams);
        const auto list = streams_from_c(records);
        if (!list) return nullptr;
        auto muxer = mpegts::TsMuxer::create(program_number, pmt_pid, *list);
        if (!muxer.ok()) return nullptr;
        return std::make_unique<TavrinelTsMuxer>(std::move(muxer).value());
    });
}

TAVRINEL_API void tavrinel_ts_muxer_close(TavrinelTsMuxer* muxer) noexcept { close(muxer); }

TAVRINEL_API std::int32_t tavrinel_ts_muxer_write_pat_pmt(TavrinelTsMuxer* muxer,
                                                          std::uint8_t** out_data,
                                                          std::size_t* out_len) noexcept {
    return call<Family>(muxer, {out_data, out_len}, [&](TavrinelTsMuxer& h) {
        // The tables are written into a fresh local vector, so the caller gets them as a piece of
        // their own and chooses where they go in its output.
        std::vector<std::uint8_t> written;
        h.state.write_pat_pmt(written);
        hand_out_stream(written, out_data, out_len);
        return Family::kOk;
    });
}

// has_dts and keyframe: any non-zero byte is taken as set.
TAVRINEL_API std::int32_t tavrinel_ts_muxer_write_access_unit(
    TavrinelTsMuxer* muxer, std::uint16_t pid, const std::uint8_t* data, std::size_t len,
    std::int64_t pts, std::uint8_t has_dts, std::int64_t dts, std::uint8_t keyframe,
    std::uint8_t** out_data, std::size_t* out_len) noexcept {
    return call<Family>(muxer, {out_data, out_len}, [&](TavrinelTsMuxer& h) -> std::int32_t {
        // This runs inside call, so a handle that call refuses is answered before bad data is. The
        // in-memory replay push has the opposite order.
        if (bad_data(data, len)) return Family::kInvalidArgument;
        const std::span<const std::uint8_t> access_unit = bytes_of(data, len);
        std::vector<std::uint8_t> written;
        // has_dts travels beside dts because 0 and negative numbers are possible timestamps, which
        // leaves no value of dts free to mean "absent".
        const auto outcome = h.state.write_access_unit(pid, access_unit, pts, has_dts != 0, dts,
                                                       keyframe != 0, written);
        // On a refusal, anything already in the local vector is dropped and hand_out_stream is not
        // reached, so no partial access unit gets out. UnregisteredPid, for example, answers
        // TAVRINEL_CONTAINER_UNREGISTERED_STREAM.
        if (!outcome.ok()) return ts_error_status(outcome.error());
        hand_out_stream(written, out_data, out_len);
        return Family::kOk;
    });
}

TAVRINEL_API TavrinelTsDemuxer* tavrinel_ts_demuxer_create(void) noexcept {
    return create<TavrinelTsDemuxer>([] { return std::make_unique<TavrinelTsDemuxer>(); });
}

TAVRINEL_API void tavrinel_ts_demuxer_close(TavrinelTsDemuxer* demuxer) noexcept { close(demuxer); }

// A push past the reader's input limit is refused as invalid data, with nothing appended.
TAVRINEL_API std::int32_t tavrinel_ts_demuxer_push_bytes(TavrinelTsDemuxer* demuxer,
                                                         const std::uint8_t* data,
                                                         std::size_t len) noexcept {
    return push_reader_bytes(demuxer, data, len);
}

TAVRINEL_API std::int32_t tavrinel_ts_demuxer_poll_packet(TavrinelTsDemuxer* demuxer,
                                                          TavrinelPacket* out,
                                                          std::uint8_t* has_item) noexcept {
    // Success with has_item at 0 covers two states: the reader has no packet ready, or it has
    // stopped for good. Errors met on the way are skipped by the shared loop and do not show in
    // the status.
    return poll_reader_packet(demuxer, out, has_item);
}

TAVRINEL_API std::size_t tavrinel_ts_demuxer_stream_count(TavrinelTsDemuxer* demuxer) noexcept {
    // Valid indexes for stream_at lie below this count: with 2 streams, 0 and 1.
    return reader_stream_count(demuxer);
}

TAVRINEL_API std::int32_t tavrinel_ts_demuxer_stream_at(TavrinelTsDemuxer* demuxer,
                                                        std::size_t index,
                                                        TavrinelStreamInfo* out) noexcept {
    // Each successful call copies the codec configuration into a new allocation, so asking twice
    // for one stream gives two buffers to release. A stream without a configuration gives NULL and
    // 0.
    return reader_stream_at(demuxer, index, out);
}

TAVRINEL_API std::int32_t tavrinel_ts_demuxer_finish(TavrinelTsDemuxer* demuxer,
                                                     TavrinelPacket** out_packets,
                                                     std::size_t* out_count) noexcept {
    return call<Family>(demuxer, {out_packets, out_count}, [&](TavrinelTsDemuxer& h) {
        // The reader returns its last packets all at once, so they go out as one array, not
        // through the one-packet poll.
        const std::vector<MediaPacket> packets = h.state.finish();
        // packet_to_c copies each payload, so every record with a payload owns an allocation
        // separate from the array. The release function goes along so that records already filled
        // can be given back if a later one fails.
        hand_out_array(packets, out_packets, out_count, packet_to_c, release_packet_record);
        return Family::kOk;
    });
}
}
