#pragma once
// Reads an MPEG-2 transport stream pushed in pieces of any size, at the level of PES packets
// (TsMediaDemuxer turns them into the media packets hosts see). push_bytes only appends; poll_pes
// works through whole 188-byte packets from the front, learns the program from the PAT and PMT,
// gathers the PES packets of the program's streams and answers one TsPesPacket per completed PES
// packet. A PES packet ends at the next payload_unit_start_indicator on its PID, or at finish;
// PES_packet_length is not used. Timestamps are handed out as read, without wrap handling.
//
// It follows the first program of the PAT other than program_number 0 (the network PID), and
// only the stream types of TsStreamKind; the PMT's other entries are passed over. Malformed input
// is reported once by poll_pes and then passed over: the reader never stays stuck on it. Bytes that
// do not begin with the sync byte are dropped up to the next one that a second sync byte a packet
// later confirms.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/mpegts/pes.hpp"
#include "container/mpegts/pes_gatherer.hpp"
#include "container/mpegts/section_assembler.hpp"
#include "container/mpegts/ts_error.hpp"
#include "container/mpegts/ts_packet.hpp"
#include "container/mpegts/ts_stream.hpp"
#include "core/push_buffer.hpp"
#include "core/result.hpp"

namespace tavrinel::container::mpegts {

class TsDemuxer {
public:
    // Unread input held at most. Each poll consumes it a packet at a time, so only a host that
    // pushes this much without polling meets it; it is refused rather than let the buffer grow
    // without end.
    static constexpr std::size_t kMaxUnreadBytes = std::size_t{64} << 20;
    // Appends to the unread input; refused, appending nothing, past kMaxUnreadBytes.
    Status<TsError> push_bytes(std::span<const std::uint8_t> bytes);

    // The next completed PES packet, none while more bytes are needed, or what went wrong with
    // the input just consumed (the next poll goes on after it).
    Result<std::optional<TsPesPacket>, TsError> poll_pes();

    // The PES packets still being gathered, in ascending PID order; the gathering is emptied and
    // those that cannot be read are dropped. Unread input stays for later polls.
    std::vector<TsPesPacket> finish();

    // The streams of the last PMT read, in PMT order.
    const std::vector<TsStream>& streams() const { return streams_; }
    // The PMT PID of the program followed, once a PAT named one.
    std::optional<std::uint16_t> pmt_pid() const { return pmt_pid_; }

private:
    Result<std::optional<TsPesPacket>, TsError> read_packet(const TsPacketView& packet);
    Status<TsError> take_pat(std::span<const std::uint8_t> section);
    Status<TsError> take_pmt(std::span<const std::uint8_t> section);
    bool listed(std::uint16_t pid) const { return (listed_[pid >> 6] >> (pid & 63) & 1) != 0; }

    PushBuffer input_{kMaxUnreadBytes};
    bool lost_sync_ = false;
    SectionAssembler pat_sections_;
    SectionAssembler pmt_sections_;
    std::optional<std::uint16_t> pmt_pid_;
    std::uint16_t program_number_ = 0;
    std::vector<TsStream> streams_;
    std::array<std::uint64_t, 128> listed_{};  // one bit per PID of streams_
    PesGatherer pes_;
};

}  // namespace tavrinel::container::mpegts
