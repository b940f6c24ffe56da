#include <gtest/gtest.h>

#include "core/fault.hpp"
#include "encoder/encode_session_error.hpp"

namespace tavrinel::encoder {
namespace {

TEST(EncodeError, KindsKeepTheirNumbersAndTexts) {
    struct Case {
        EncodeError error;
        int number;
        const char* text;
    };
    const Case cases[] = {
        {EncodeError::Unsupported, 0, "unsupported encode configuration or input"},
        {EncodeError::NoBackend, 1, "no encode backend available"},
        {EncodeError::InvalidInput, 2, "invalid encode input"},
        {EncodeError::BackendFailure, 3, "encoder backend failure"},
        {EncodeError::Closed, 4, "encoder session closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(static_cast<int>(c.error), c.number);
        EXPECT_EQ(message(c.error), c.text);
    }
}

TEST(EncodeSessionError, TextsWrapThePayloadsText) {
    using container::generic::ContainerMuxError;
    struct Case {
        EncodeSessionError error;
        const char* text;
    };
    const Case cases[] = {
        {EncodeSessionError::encoder(EncodeError::Closed), "encoder error: encoder session closed"},
        {EncodeSessionError::mux(
             ContainerMuxError::mp4(container::isobmff::IsoBmffError::InvalidTrack)),
         "mux error: MP4 mux error: invalid track id or duplicate registration"},
        {EncodeSessionError::filter(FrameFilterError::Failed), "filter error: frame filter failed"},
        {EncodeSessionError::filter(FrameFilterError::GpuFrameUnsupported),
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
    EXPECT_THROW((void)error.encoder_error(), Fault);
    EXPECT_EQ(EncodeSessionError::filter(FrameFilterError::Failed).kind(),
              EncodeSessionError::Kind::Filter);
}

}  // namespace
}  // namespace tavrinel::encoder
