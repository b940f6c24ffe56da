#pragma once
// The MPEG-TS module's error: the writer raises PidOutOfRange, UnregisteredPid, TooManyStreams
// and DuplicatePid, the reader the others.

#include <cstdint>
#include <string>

namespace tavrinel::container::mpegts {

class TsError {
public:
    enum class Kind : std::uint8_t {
        PidOutOfRange = 0,
        UnregisteredPid = 1,
        BadSyncByte = 2,
        CrcMismatch = 3,
        UnexpectedTableId = 4,
        BadPesStartCode = 5,
        UnrecognizedStreamType = 6,
        // The PMT of that many streams does not fit one section (1,021 bytes after its length).
        TooManyStreams = 7,
        // A PID given to the PMT and a stream, or to two streams.
        DuplicatePid = 8,
        // A push that would leave the reader holding more unread bytes than it accepts.
        InputLimit = 9,
        // A PES packet that grew past the most the reader gathers (for one PES, or for all together);
        // its bytes are dropped.
        PesTooLarge = 10,
        // A PES header whose timestamps or header length run past the bytes gathered.
        BadPesHeader = 11,
        // A PAT or PMT section too short for its fields, or a pointer_field past the payload.
        BadSection = 12,
    };

    TsError() = default;
    static TsError pid_out_of_range(std::uint16_t pid) {
        return TsError(Kind::PidOutOfRange, pid, 0);
    }
    static TsError unregistered_pid(std::uint16_t pid) {
        return TsError(Kind::UnregisteredPid, pid, 0);
    }
    static TsError bad_sync_byte() { return TsError(Kind::BadSyncByte, 0, 0); }
    static TsError crc_mismatch(std::uint32_t claimed, std::uint32_t computed) {
        return TsError(Kind::CrcMismatch, claimed, computed);
    }
    static TsError unexpected_table_id(std::uint8_t found, std::uint8_t expected) {
        return TsError(Kind::UnexpectedTableId, found, expected);
    }
    static TsError bad_pes_start_code() { return TsError(Kind::BadPesStartCode, 0, 0); }
    static TsError unrecognized_stream_type(std::uint8_t stream_type) {
        return TsError(Kind::UnrecognizedStreamType, stream_type, 0);
    }
    static TsError too_many_streams(std::uint64_t count) {
        return TsError(Kind::TooManyStreams, count, 0);
    }
    static TsError duplicate_pid(std::uint16_t pid) { return TsError(Kind::DuplicatePid, pid, 0); }
    static TsError input_limit(std::uint64_t unread_bytes) {
        return TsError(Kind::InputLimit, unread_bytes, 0);
    }
    static TsError pes_too_large(std::uint64_t limit) {
        return TsError(Kind::PesTooLarge, limit, 0);
    }
    static TsError bad_pes_header() { return TsError(Kind::BadPesHeader, 0, 0); }
    static TsError bad_section() { return TsError(Kind::BadSection, 0, 0); }

    Kind kind() const { return kind_; }
    // PidOutOfRange, UnregisteredPid, DuplicatePid: the PID given.
    std::uint16_t pid() const { return static_cast<std::uint16_t>(first_); }
    // CrcMismatch: the CRC stored in the section and the one computed over it.
    std::uint32_t claimed() const { return static_cast<std::uint32_t>(first_); }
    std::uint32_t computed() const { return second_; }
    // UnexpectedTableId: the table_id found and the one expected.
    std::uint8_t found() const { return static_cast<std::uint8_t>(first_); }
    std::uint8_t expected() const { return static_cast<std::uint8_t>(second_); }
    // UnrecognizedStreamType: the PMT's stream_type.
    std::uint8_t stream_type() const { return static_cast<std::uint8_t>(first_); }
    // TooManyStreams: the streams given; InputLimit: the unread bytes the refused push would have
    // left; PesTooLarge: the reader's limit.
    std::uint64_t count() const { return first_; }
    std::string message() const;

    friend bool operator==(const TsError&, const TsError&) = default;

private:
    TsError(Kind kind, std::uint64_t first, std::uint32_t second)
        : kind_(kind), first_(first), second_(second) {}

    Kind kind_ = Kind::PidOutOfRange;
    std::uint64_t first_ = 0;
    std::uint32_t second_ = 0;
};

}  // namespace tavrinel::container::mpegts
