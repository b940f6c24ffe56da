#include <gtest/gtest.h>

#include <string>

#include "sw/apm/apm_error.hpp"

namespace tavrinel::sw::apm {
namespace {

TEST(ApmError, Texts) {
    struct Case {
        ApmError error;
        const char* text;
    };
    const Case cases[] = {
        {ApmError::format_mismatch(44100, 1, 48000, 2),
         "frame format (44100 Hz, 1 ch) does not match the stream this instance was opened with "
         "(48000 Hz, 2 ch)"},
        {ApmError::block_size_mismatch(441, 480),
         "frame carries 441 samples per channel, expected exactly 480 (one 10ms block)"},
        {ApmError::partial_sample_frame(5, 2),
         "frame carries 5 samples, not a whole number of sample frames of 2 channels"},
        {ApmError::unavailable(), "audio processing is not available in this build"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

TEST(ApmError, UnsupportedFormatNamesTheFormatAndF32) {
    const std::string text = ApmError::unsupported_format(0).message();
    EXPECT_EQ(text.rfind("unsupported sample format S16", 0), 0u) << text;
    EXPECT_NE(text.find("F32"), std::string::npos) << text;
}

TEST(ApmError, StreamRejectedCarriesThePackagesCode) {
    EXPECT_NE(ApmError::stream_rejected(-9).message().find("-9"), std::string::npos);
    EXPECT_FALSE(ApmError::backend_faulted().message().empty());
}

}  // namespace
}  // namespace tavrinel::sw::apm
