#pragma once
// Writes a transport stream of one program with a fixed set of elementary streams. It keeps only
// the stream table and the continuity counters: each call appends complete 188-byte packets, and
// the caller decides when to repeat the tables. No PCR is written (the PMT names PCR PID 0x1FFF).
// Payloads are written unchanged, so they must already be in the form their stream_type
// prescribes (Annex B for H.264 and HEVC, ADTS frames for AAC, MPEG audio frames).

#include <cstdint>
#include <span>
#include <vector>

#include "container/mpegts/ts_error.hpp"
#include "container/mpegts/ts_stream.hpp"
#include "core/result.hpp"

namespace tavrinel::container::mpegts {

class TsMuxer {
public:
    // The PMT PID is checked first, then each stream PID in order: outside 2 to 0x1FFF is
    // PidOutOfRange (0 is the PAT, 1 the CAT). More streams than one PMT section holds is
    // TooManyStreams; a PID given twice (to two streams, or to a stream and the PMT) is
    // DuplicatePid, since a reader could not tell those packets apart. No stream is allowed.
    static Result<TsMuxer, TsError> create(std::uint16_t program_number, std::uint16_t pmt_pid,
                                           std::span<const TsStream> streams);

    // Appends the PAT packets, then the PMT packets.
    void write_pat_pmt(std::vector<std::uint8_t>& out);

    // Appends one access unit as a PES packet on the stream's PID. pts and dts are in 90 kHz
    // units; their low 33 bits are written. A PID not in the table is UnregisteredPid, with
    // nothing written and no counter advanced.
    Status<TsError> write_access_unit(std::uint16_t pid, std::span<const std::uint8_t> data,
                                      std::int64_t pts, bool has_dts, std::int64_t dts,
                                      bool keyframe, std::vector<std::uint8_t>& out);

private:
    struct Entry {
        TsStream stream;
        std::uint8_t continuity_counter = 0;
    };

    TsMuxer() = default;

    std::uint16_t pmt_pid_ = 0;
    std::vector<Entry> streams_;
    // pointer_field and section, made once: the tables never change.
    std::vector<std::uint8_t> pat_payload_;
    std::vector<std::uint8_t> pmt_payload_;
    std::uint8_t pat_counter_ = 0;
    std::uint8_t pmt_counter_ = 0;
};

}  // namespace tavrinel::container::mpegts
