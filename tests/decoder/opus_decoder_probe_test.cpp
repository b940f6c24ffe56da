// The probe of the platform's Opus decoder transform over the scripted transform: the media types
// it sets, what it keeps, its refusals, and the support probe's answer for Opus coming from it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decoder/decoder_support_probe.hpp"
#include "decoder/mf/opus_decoder_probe.hpp"
#include "fakes/fake_aac_transform.hpp"
#include "fakes/fake_opus_transform.hpp"

namespace tavrinel::decoder::mf {
namespace {

using fakes::FakeOpusDecoderSystem;

// The defaults make a configuration the probe accepts, so a test changes one argument and leaves
// the rest valid. The time base denominator is apart from the rate so that either can be zero
// alone.
AudioDecodeConfig opus_probe_config(std::uint32_t rate = 48000, std::uint16_t channels = 2, std::uint32_t den = 48000) {
    AudioDecodeConfig c;
    c.time_base = TimeBase{1, den};
    c.sample_rate = rate;
    c.channels = channels;
    return c;
}

TEST(OpusDecoderProbe, OpensTheTransformWithAnOpusInputAndItsFirstOutputType) {
    // Declared outside the inner block so that it outlives the opened decoder and can still count
    // live transforms once that is gone.
    FakeOpusDecoderSystem machine;
    {
        auto opened = probe_opus_decoder_mft(opus_probe_config());
        ASSERT_TRUE(opened.ok()) << opened.error().message();
        const MfOpusDecoder& decoder = opened.value();
        EXPECT_EQ(machine.input().rate, 48000u);
        EXPECT_EQ(machine.input().channels, 2u);
        // 5760 samples for each of 2 channels at 4 bytes a sample, so 46080 bytes.
        EXPECT_EQ(decoder.output_size, 5760u * 2 * 4) << "the output stream's sample size";
        EXPECT_EQ(decoder.channels, 2u);
        EXPECT_EQ(decoder.time_base, (TimeBase{1, 48000}));
        EXPECT_TRUE(decoder.frames.empty());
        EXPECT_FALSE(decoder.closed);
        EXPECT_EQ(decoder.stream_info.kind, StreamKind::Audio);
        EXPECT_EQ(decoder.stream_info.codec, Codec::Opus);
        EXPECT_EQ(decoder.stream_info.stream_id, 0u);
        EXPECT_EQ(decoder.stream_info.time_base, (TimeBase{1, 48000}));
        EXPECT_EQ(decoder.stream_info.sample_rate, 48000u);
        EXPECT_EQ(decoder.stream_info.channels, 2u);
        EXPECT_TRUE(decoder.stream_info.codec_config.empty());
        EXPECT_EQ(machine.live_transforms(), 1);
    }
    EXPECT_EQ(machine.live_transforms(), 0) << "dropping it releases the transform";
    std::vector<std::string> steps;
    for (const std::string& call : machine.calls()) {
        // rfind with position 0 matches only at the start of the string, so it is a prefix test.
        // Other recorded calls are dropped and may change without breaking the order checked
        // below.
        if (call.rfind("IMFTransform::", 0) == 0 || call.rfind("CoCreateInstance", 0) == 0) steps.push_back(call);
    }
    // The whole list is compared, so a missing, repeated or reordered call fails. The input type
    // has to be set before the output types are asked for, because a decoder transform derives
    // what it offers from its input.
    EXPECT_EQ(steps, (std::vector<std::string>{"CoCreateInstance Opus decoder", "IMFTransform::SetInputType",
                                               "IMFTransform::GetOutputAvailableType", "IMFTransform::SetOutputType",
                                               "IMFTransform::ProcessMessage BEGIN_STREAMING",
                                               "IMFTransform::ProcessMessage START_OF_STREAM",
                                               "IMFTransform::GetOutputStreamInfo"}));
}

TEST(OpusDecoderProbe, RefusesZerosAndFailsWhereTheTransformDoes) {
    FakeOpusDecoderSystem machine;
    // One field is zero in each: the sample rate, the channel count, then the time base
    // denominator.
    for (const AudioDecodeConfig& zero : {opus_probe_config(0), opus_probe_config(48000, 0), opus_probe_config(48000, 2, 0)}) {
        EXPECT_EQ(probe_opus_decoder_mft(zero).error(), DecodeError::invalid_input());
    }
    EXPECT_TRUE(machine.calls().empty()) << "refused before Media Foundation";

    const struct {
        const char* call;
        HRESULT hr;
    } failures[] = {
        {"CoCreateInstance Opus decoder", REGDB_E_CLASSNOTREG},
        {"IMFTransform::SetInputType", MF_E_INVALIDMEDIATYPE},
        {"IMFTransform::GetOutputAvailableType", MF_E_NO_MORE_TYPES},
        {"IMFTransform::SetOutputType", MF_E_INVALIDMEDIATYPE},
        {"IMFTransform::ProcessMessage BEGIN_STREAMING", E_FAIL},
        {"IMFTransform::GetOutputStreamInfo", E_FAIL},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.call);
        // One machine serves all the rounds, so a failure set here stays until it is cleared at
        // the end of the round. Left in place, it would stop the next round before that round's
        // own call was reached.
        machine.fail(f.call, f.hr);
        const auto opened = probe_opus_decoder_mft(opus_probe_config());
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind(), DecodeError::Kind::BackendFailure);
        // The result still exists here but holds an error, so the transform must have been
        // released on the failure path itself. Where creation is what fails, there was none to
        // release.
        EXPECT_EQ(machine.live_transforms(), 0);
        machine.fail(f.call, S_OK);
    }
}

// The support probe answers Opus from the platform's transform, asked at 48 kHz stereo, whatever
// the AAC decoder does; a machine without the transform answers 2.
TEST(OpusDecoderProbe, TheSupportProbeAsksThePlatformsTransform) {
    {
        FakeOpusDecoderSystem machine;
        EXPECT_EQ(decoder_support_probe(Codec::Opus), DecoderSupport::Supported);
        EXPECT_EQ(machine.input().rate, 48000u);
        EXPECT_EQ(machine.input().channels, 2u);
        EXPECT_EQ(machine.live_transforms(), 0) << "the probe keeps nothing";
        EXPECT_EQ(decoder_support_probe(Codec::Aac), DecoderSupport::Failed) << "no AAC decoder here";
        // The same machine answered Supported just before, so this also shows that the answer is
        // asked anew and not remembered.
        machine.fail("CoCreateInstance Opus decoder", REGDB_E_CLASSNOTREG);
        EXPECT_EQ(decoder_support_probe(Codec::Opus), DecoderSupport::Failed);
    }
    // The block above has ended the Opus machine, so the two fakes never exist together.
    fakes::FakeAacDecoderSystem aac_only;
    EXPECT_EQ(decoder_support_probe(Codec::Aac), DecoderSupport::Supported);
    EXPECT_EQ(decoder_support_probe(Codec::Opus), DecoderSupport::Failed) << "no Opus transform";
}

}  // namespace
}  // namespace tavrinel::decoder::mf
