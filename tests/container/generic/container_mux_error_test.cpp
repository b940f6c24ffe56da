/*
 * Checks the layered errors of the generic muxers, where a format writer's error sits inside its
 * adapter's error and that one inside ContainerMuxError. One test pins the texts that come out of
 * this nesting, the other that asking an error for the payload of a different kind throws Fault,
 * so callers must look at kind() first.
 */
#include <gtest/gtest.h>

#include "container/generic/container_mux_error.hpp"
#include "core/fault.hpp"

namespace tavrinel::container::generic {
namespace {

TEST(ContainerMuxError, TextsWrapTheWriterErrors) {
    struct Case {
        ContainerMuxError error;
        const char* text;
    };
    // A container prefix stands before the inner text, and a writer's error passes through its
    // adapter without a second prefix. The id 4294967295 is the largest 32-bit value and must
    // print unsigned, not as -1.
    const Case cases[] = {
        {ContainerMuxError::mp4(Mp4MuxAdapterError::mux(isobmff::IsoBmffError::invalid_sample())),
         "MP4 mux error: invalid Sample for registered tracks"},
        {ContainerMuxError::mp4(Mp4MuxAdapterError::no_sample_entry(Codec::Vp9)),
         "MP4 mux error: MP4 mux has no sample entry for Vp9"},
        {ContainerMuxError::webm(
             WebMMuxAdapterError::mux(webm::WebMMuxError::duplicate_track_number(2))),
         "WebM mux error: duplicate WebM TrackNumber 2"},
        {ContainerMuxError::webm(WebMMuxAdapterError::no_codec_id(Codec::ProRes4444Xq)),
         "WebM mux error: WebM mux has no CodecID mapping for ProRes4444Xq"},
        {ContainerMuxError::webm(WebMMuxAdapterError::unregistered_stream(4294967295u)),
         "WebM mux error: push_packet references unregistered stream_id 4294967295"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

TEST(ContainerMuxError, ReadingAnotherKindsPayloadIsAFault) {
    const ContainerMuxError mp4 =
        ContainerMuxError::mp4(Mp4MuxAdapterError::mux(isobmff::IsoBmffError::invalid_track()));
    EXPECT_EQ(mp4.kind(), ContainerMuxError::Kind::Mp4);
    // The cast discards the result, since only the throw matters here.
    EXPECT_THROW((void)mp4.webm_error(), Fault);
    const WebMMuxAdapterError stream = WebMMuxAdapterError::unregistered_stream(1);
    EXPECT_EQ(stream.kind(), WebMMuxAdapterError::Kind::UnregisteredStream);
    EXPECT_THROW((void)stream.codec(), Fault);
    const Mp4MuxAdapterError entry = Mp4MuxAdapterError::no_sample_entry(Codec::Mp3);
    EXPECT_EQ(entry.kind(), Mp4MuxAdapterError::Kind::NoSampleEntry);
    EXPECT_THROW((void)entry.mux_error(), Fault);
}

}  // namespace
}  // namespace tavrinel::container::generic
