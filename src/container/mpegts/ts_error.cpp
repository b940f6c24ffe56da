#include "container/mpegts/ts_error.hpp"

#include <cstdio>

#include "core/fault.hpp"

namespace tavrinel::container::mpegts {

namespace {
// 0x and eight lower-case hexadecimal digits.
std::string hex32(std::uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
    return text;
}
}  // namespace

std::string TsError::message() const {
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
            return "unexpected PSI table_id " + std::to_string(found()) + " (expected " +
                   std::to_string(expected()) + ")";
        case Kind::BadPesStartCode: return "bad PES start code prefix";
        case Kind::UnrecognizedStreamType:
            return "unrecognized PMT stream_type " + std::to_string(stream_type());
    }
    raise_fault("TsError outside its kinds");
}

}  // namespace tavrinel::container::mpegts
