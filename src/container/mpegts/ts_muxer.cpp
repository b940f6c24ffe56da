/*
 * Writes a transport stream with one program. create validates the PIDs and prepares the PAT and
 * PMT payloads once, so later calls only cut payloads into packets appended to the caller's
 * buffer. Continuity counters are kept per PID, for the tables as for the streams. The tables are
 * written only when write_pat_pmt is called, so the caller decides where they come and how often.
 */
#include "container/mpegts/ts_muxer.hpp"

#include <algorithm>

#include "container/mpegts/pes.hpp"
#include "container/mpegts/psi.hpp"
#include "container/mpegts/ts_packetizer.hpp"

namespace tavrinel::container::mpegts {

namespace {

constexpr std::uint16_t kFirstFreePid = 0x0002;  // 0 is the PAT, 1 the CAT

bool pid_in_range(std::uint16_t pid) { return pid >= kFirstFreePid && pid <= kMaxPid; }

// A pointer_field of 0 says the section starts in the very next byte. It is added once, ahead of
// the whole section, not once per packet.
std::vector<std::uint8_t> with_pointer_field(const std::vector<std::uint8_t>& section) {
    std::vector<std::uint8_t> payload;
    payload.reserve(section.size() + 1);
    payload.push_back(0x00);
    payload.insert(payload.end(), section.begin(), section.end());
    return payload;
}

}  // namespace

Result<TsMuxer, TsError> TsMuxer::create(std::uint16_t program_number, std::uint16_t pmt_pid,
                                         std::span<const TsStream> streams) {
    if (!pid_in_range(pmt_pid)) return Err(TsError::pid_out_of_range(pmt_pid));
    for (const TsStream& stream : streams) {
        if (!pid_in_range(stream.pid)) return Err(TsError::pid_out_of_range(stream.pid));
    }
    // Checked before the pairwise search below, which it bounds to 201 streams, and before
    // build_pmt_section, which would otherwise fault on the size.
    if (streams.size() > kMaxPmtStreams) return Err(TsError::too_many_streams(streams.size()));
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const std::uint16_t pid = streams[i].pid;
        // Only earlier streams are compared, so none matches itself: with PIDs 256, 257, 256 the
        // third is refused.
        const auto earlier = streams.first(i);
        if (pid == pmt_pid || std::any_of(earlier.begin(), earlier.end(),
                                          [&](const TsStream& s) { return s.pid == pid; })) {
            return Err(TsError::duplicate_pid(pid));
        }
    }

    TsMuxer muxer;
    muxer.pmt_pid_ = pmt_pid;
    for (const TsStream& stream : streams) muxer.streams_.push_back({stream, 0});
    // Built after the range checks because the section builders combine PIDs with the reserved
    // bits unmasked.
    muxer.pat_payload_ = with_pointer_field(build_pat_section(program_number, pmt_pid));
    muxer.pmt_payload_ = with_pointer_field(build_pmt_section(program_number, streams));
    return muxer;
}

void TsMuxer::write_pat_pmt(std::vector<std::uint8_t>& out) {
    packetize_ts(kPatPid, pat_counter_, pat_payload_, false, out);
    packetize_ts(pmt_pid_, pmt_counter_, pmt_payload_, false, out);
}

Status<TsError> TsMuxer::write_access_unit(std::uint16_t pid, std::span<const std::uint8_t> data,
                                           std::int64_t pts, bool has_dts, std::int64_t dts,
                                           bool keyframe, std::vector<std::uint8_t>& out) {
    const auto entry = std::find_if(streams_.begin(), streams_.end(),
                                    [&](const Entry& e) { return e.stream.pid == pid; });
    // Returned before anything is appended, so out is unchanged on this failure.
    if (entry == streams_.end()) return Err(TsError::unregistered_pid(pid));

    const PesHeader header =
        build_pes_header(pes_stream_id_of(entry->stream.kind), data.size(), pts, has_dts, dts);
    // Header and data are joined first so that packet boundaries can fall without regard to where
    // the header ends.
    std::vector<std::uint8_t> pes;
    pes.reserve(header.size + data.size());
    pes.insert(pes.end(), header.span().begin(), header.span().end());
    pes.insert(pes.end(), data.begin(), data.end());
    packetize_ts(pid, entry->continuity_counter, pes, keyframe, out);
    return {};
}

}  // namespace tavrinel::container::mpegts
