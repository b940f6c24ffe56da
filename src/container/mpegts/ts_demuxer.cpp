/*
 * Splits the buffered input into transport packets and routes each by PID. PAT sections choose the
 * PMT PID, PMT sections set the stream list and its bitmap, and packets on listed PIDs go to the
 * PES gatherer. Packets of a stream that arrive before a PMT lists it are therefore skipped. Table
 * changes take effect inside the assemblers' callbacks, before the next packet is read.
 */
#include "container/mpegts/ts_demuxer.hpp"

#include <algorithm>
#include <cstring>

#include "container/mpegts/psi.hpp"
#include "core/fault.hpp"

namespace tavrinel::container::mpegts {


Status<TsError> TsDemuxer::push_bytes(std::span<const std::uint8_t> bytes) {
    if (!input_.append(bytes)) {
        return Err(TsError::input_limit(input_.held_with(bytes)));
    }
    return {};
}

Result<std::optional<TsPesPacket>, TsError> TsDemuxer::poll_pes() {
    for (;;) {
        const auto in = input_.unread();
        if (in.empty()) return std::optional<TsPesPacket>{};
        if (in[0] == kSyncByte && lost_sync_) {
            // After a loss, a sync byte counts only when the next packet's follows it: the byte
            // value also turns up inside packets.
            if (in.size() <= kTsPacketSize) return std::optional<TsPesPacket>{};
            // Confirmation needs byte 188, hence at least 189 bytes held. When it fails, one byte
            // is dropped and the search resumes without a second report.
            if (in[kTsPacketSize] != kSyncByte) {
                input_.consume(1);
                continue;
            }
            lost_sync_ = false;
        }
        if (in[0] != kSyncByte) {
            // A lost or damaged packet: drop up to the next sync byte, reporting it once.
            const void* next = std::memchr(in.data() + 1, kSyncByte, in.size() - 1);
            // The search starts at the second byte, since the first is known not to match, so at
            // least one byte is consumed on each pass.
            input_.consume(next == nullptr ? in.size()
                                    : static_cast<std::size_t>(
                                          static_cast<const std::uint8_t*>(next) - in.data()));
            if (lost_sync_) continue;
            lost_sync_ = true;
            return Err(TsError::bad_sync_byte());
        }
        if (in.size() < kTsPacketSize) return std::optional<TsPesPacket>{};
        const TsPacketView packet = read_ts_packet(in.first<kTsPacketSize>());
        auto outcome = read_packet(packet);
        // Consumed before the outcome is returned, so a packet that failed is not met again by the
        // next poll.
        input_.consume(kTsPacketSize);
        if (!outcome.ok() || outcome.value()) return outcome;
    }
}

Result<std::optional<TsPesPacket>, TsError> TsDemuxer::read_packet(const TsPacketView& packet) {
    const auto none = std::optional<TsPesPacket>{};
    Status<TsError> status;
    if (packet.pid == kPatPid) {
        status =
            pat_sections_.feed(packet.unit_start, packet.payload,
                               [this](std::span<const std::uint8_t> s) { return take_pat(s); });
    } else if (pmt_pid_ && packet.pid == *pmt_pid_) {
        status =
            pmt_sections_.feed(packet.unit_start, packet.payload,
                               [this](std::span<const std::uint8_t> s) { return take_pmt(s); });
    } else if (listed(packet.pid)) {
        // A unit start closes the PES packet gathered so far on this PID, so this is the branch
        // that can answer a packet.
        if (packet.unit_start) return pes_.start(packet.pid, packet.random_access, packet.payload);
        status = pes_.add(packet.pid, packet.payload);
    }
    if (!status.ok()) return Err(status.error());
    return none;
}

Status<TsError> TsDemuxer::take_pat(std::span<const std::uint8_t> section) {
    if (auto checked = parse_psi(section, kPatTableId); !checked.ok()) return checked;
    const auto program = read_pat(section);
    if (!program.ok()) return Err(program.error());
    // A PAT without a program leaves the program followed as it was.
    if (!program.value()) return {};
    // Bytes gathered on the old PID must not be continued with those of the new one. The stream
    // list stays until a PMT of the new program is read.
    if (pmt_pid_ != program.value()->pmt_pid) pmt_sections_.reset();
    pmt_pid_ = program.value()->pmt_pid;
    program_number_ = program.value()->program_number;
    return {};
}

Status<TsError> TsDemuxer::take_pmt(std::span<const std::uint8_t> section) {
    if (auto checked = parse_psi(section, kPmtTableId); !checked.ok()) return checked;
    auto content = read_pmt(section);
    if (!content.ok()) return Err(content.error());
    // The PMT PID may carry the maps of other programs too.
    if (content.value().program_number != program_number_) return {};
    streams_ = std::move(content.value().streams);
    listed_.fill(0);
    // PID 257 sets bit 1 of word 4 (4 * 64 + 1). PIDs come from 13-bit fields, so the highest word
    // is 8191 / 64 = 127, the last in the array.
    for (const TsStream& stream : streams_)
        listed_[stream.pid >> 6] |= std::uint64_t{1} << (stream.pid & 63);
    return {};
}

std::vector<TsPesPacket> TsDemuxer::finish() { return pes_.finish(); }

}  // namespace tavrinel::container::mpegts
