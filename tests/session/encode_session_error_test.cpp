/*
 * Pins what callers see of the two error types: the number behind each encode error kind, and the
 * text of every error built here. A session error wraps another error by putting its own prefix
 * before the payload's text, so a change to an inner text shows up in both tables. Each test
 * builds errors through the factories and reads them back, with no encoder or session involved.
 */
#include <gtest/gtest.h>

#include "core/fault.hpp"
#include "session/encode_session_error.hpp"

namespace tavrinel::session {
namespace {

using encoder::EncodeError;

TEST(EncodeError, KindsKeepTheirNumbersAndTexts) {
    struct Case {
        EncodeError error;
        int number;
        const char* text;
    };
    // The numbers are written out rather than taken from the enum, so reordering the enumerators
    // fails here.
    const Case cases[] = {
        {EncodeError::unsupported(), 0, "unsupported encode configuration or input"},
        {EncodeError::no_backend(), 1, "no encode backend available"},
        {EncodeError::invalid_input(), 2, "invalid encode input"},
        {EncodeError::backend_failure(), 3, "encoder backend failure"},
        {EncodeError::closed(), 4, "encoder session closed"},
        {EncodeError::device_lost(), 5, "encoder device lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(static_cast<int>(c.error.kind()), c.number);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

TEST(EncodeSessionError, TextsWrapThePayloadsText) {
    using container::generic::ContainerMuxError;
    struct Case {
        EncodeSessionError error;
        const char* text;
    };
    // Prefixes stack once per layer: the mux row goes through three, giving "mux error: ", then
    // "MP4 mux error: ", then the track error's own text.
    const Case cases[] = {
        {EncodeSessionError::encoder(EncodeError::closed()), "encoder error: encoder session closed"},
        {EncodeSessionError::mux(ContainerMuxError::mp4(container::generic::Mp4MuxAdapterError::mux(
             container::isobmff::IsoBmffError::invalid_track()))),
         "mux error: MP4 mux error: invalid track id or duplicate registration"},
        {EncodeSessionError::filter(FrameFilterError::failed()), "filter error: frame filter failed"},
        {EncodeSessionError::filter(FrameFilterError::gpu_frame_unsupported()),
         "filter error: frame filter chain does not support GPU-backed frames"},
        {EncodeSessionError::audio_processing(sw::apm::ApmError::block_size_mismatch(1, 480)),
         "audio processing error: frame carries 1 samples per channel, expected exactly 480 (one "
         "10ms block)"},
        {EncodeSessionError::no_audio_track(),
         "no audio track attached to this session \u2014 use EncodeSession::open_with_audio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

TEST(EncodeSessionError, KindFollowsTheFactoryAndOtherPayloadsAreAFault) {
    const EncodeSessionError error = EncodeSessionError::no_audio_track();
    EXPECT_EQ(error.kind(), EncodeSessionError::Kind::NoAudioTrack);
    // Reading the encoder payload of an error of another kind throws a Fault instead of returning
    // something made up, so check kind() first.
    EXPECT_THROW((void)error.encoder_error(), Fault);
    EXPECT_EQ(EncodeSessionError::filter(FrameFilterError::failed()).kind(),
              EncodeSessionError::Kind::Filter);
}

}  // namespace
}  // namespace tavrinel::session
