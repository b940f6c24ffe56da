/*
 * Builds one error of each kind in a table and compares message() with its exact text, so a change
 * of wording has to be made here too. Stream_type 0x99 comes out as 153, while a CRC is padded to
 * eight hex digits, 0x1F giving 0x0000001f. The expected text doubles as the trace of a failing
 * row.
 */
#include <gtest/gtest.h>

#include "container/mpegts/ts_error.hpp"

namespace tavrinel::container::mpegts {
namespace {

TEST(TsError, TextsPrintCrcsInHexAndEverythingElseInDecimal) {
    struct Case {
        TsError error;
        const char* text;
    };
    const Case cases[] = {
        {TsError::pid_out_of_range(8192),
         "PID 8192 is out of range or reserved (PAT=0, CAT=1; max 0x1FFF)"},
        {TsError::unregistered_pid(256), "PID 256 is not a registered elementary stream"},
        {TsError::bad_sync_byte(), "bad TS sync byte (expected 0x47)"},
        {TsError::crc_mismatch(0xDEADBEEF, 0x1F),
         "PSI section CRC mismatch: header claims 0xdeadbeef, computed 0x0000001f"},
        {TsError::unexpected_table_id(2, 0), "unexpected PSI table_id 2 (expected 0)"},
        {TsError::bad_pes_start_code(), "bad PES start code prefix"},
        {TsError::unrecognized_stream_type(0x99), "unrecognized PMT stream_type 153"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

}  // namespace
}  // namespace tavrinel::container::mpegts
