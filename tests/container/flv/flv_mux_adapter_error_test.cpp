/*
 * Pins the exact message texts of FlvMuxAdapterError, for errors wrapped from FlvError as well as
 * those the adapter makes itself, by running a table through message().
 */
#include <gtest/gtest.h>

#include "container/flv/flv_mux_adapter_error.hpp"

namespace tavrinel::container::flv {
namespace {

TEST(FlvMuxAdapterError, TextsOfTheFormatLayerAndTheAdapter) {
    struct Case {
        FlvMuxAdapterError error;
        const char* text;
    };
    // The numbers lie outside what the texts allow: 255 is none of the three tag types, and
    // 16777216 is one more than the 24-bit maximum. The offending size prints without separators,
    // the maximum with them.
    const Case cases[] = {
        {FlvMuxAdapterError::flv(FlvError::bad_signature()),
         "bad FLV signature (expected \"FLV\")"},
        {FlvMuxAdapterError::flv(FlvError::unknown_tag_type(255)),
         "unknown FLV tag type 255 (expected 8, 9, or 18)"},
        {FlvMuxAdapterError::flv(FlvError::data_too_large(16777216)),
         "tag data of 16777216 bytes exceeds FLV's 24-bit DataSize field (max 16,777,215)"},
        {FlvMuxAdapterError::flv(FlvError::tag_before_header()),
         "write_tag called before write_header"},
        {FlvMuxAdapterError::no_tag_encoding(Codec::Opus),
         "FLV mux has no tag encoding for codec Opus"},
        {FlvMuxAdapterError::no_track(2), "push_packet: no track registered for stream_id 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

}  // namespace
}  // namespace tavrinel::container::flv
