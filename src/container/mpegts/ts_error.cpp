/*
 * Words each kind of TsError as one line of text. The two stored values mean different things from
 * kind to kind, so message reads them through the accessors that belong to the kind at hand.
 */
#include "container/mpegts/ts_error.hpp"

#include <cstdio>

#include "core/fault.hpp"

namespace tavrinel::container::mpegts {

namespace {
// 0x and eight lower-case hexadecimal digits.
std::string hex32(std::uint32_t value) {
    // Two characters of prefix, eight digits and the terminating null: 31 gives 0x0000001f.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
    return text;
}
}  // namespace

std::string TsError::message() const {
    // Without a default label, compilers can warn when a new Kind has no case here.
    switch (kind_) {
        case Kind::PidOutOfRange:
            return "PID " + std::to_string(pid()) +
                   " is out of range or reserved (PAT=0, CAT=1; max 0x1FFF)";
        case Kind::UnregisteredPid:
            return "PID " + std::to_string(pid()) + " is not a registered elementary stream";
        case Kind::BadSyncByte: return "bad TS sync byte (expected 0x47)";
        case Kind::CrcMismatch:
            return "PSI section CRC mismatch: header claims " + hex32(claimed()) + ", computed " +
                   hex32(computed());
        case Kind::UnexpectedTableId:
            // The one-byte ids are promoted to int, so they print as decimal numbers, not
            // characters.
            return "unexpected PSI table_id " + std::to_string(found()) + " (expected " +
                   std::to_string(expected()) + ")";
        case Kind::BadPesStartCode: return "bad PES start code prefix";
        case Kind::UnrecognizedStreamType:
            return "unrecognized PMT stream_type " + std::to_string(stream_type());
        case Kind::TooManyStreams:
            // The 201 is written out and has to follow kMaxPmtStreams, which is (1,021 - 4 - 9) /
            // 5 rounded down.
            return std::to_string(count()) +
                   " streams do not fit in one PMT section (at most 201)";
        case Kind::DuplicatePid:
            return "PID " + std::to_string(pid()) + " is given to more than one table or stream";
        case Kind::InputLimit:
            return std::to_string(count()) +
                   " unread bytes would exceed the TS reader's input limit; poll before pushing "
                   "more";
        case Kind::PesTooLarge:
            return "PES data gathered grows past " + std::to_string(count()) +
                   " bytes, more than the reader holds";
        case Kind::BadPesHeader: return "PES header runs past the end of its packet";
        case Kind::BadSection: return "malformed PSI section";
    }
    // Each case returns, so this is reached only when kind_ holds a value that is no enumerator.
    raise_fault("TsError outside its kinds");
}

}  // namespace tavrinel::container::mpegts
