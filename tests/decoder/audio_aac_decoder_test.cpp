// The AAC decoder over a scripted AAC decoder transform: the media types it agrees, float output
// only with the rate and channels the output type says, following a change of output format,
// timestamps, flush and failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/audio_decode_session.hpp"
#include "decoder/decoder_support_probe.hpp"
#include "decoder/mf/aac_decoder.hpp"
#include "fakes/fake_aac_transform.hpp"
#include "fakes/fake_com_object.hpp"
#include "platform/mf/mf_time.hpp"

namespace tavrinel::decoder::mf {

using platform::mf::from_mf_time;
using platform::mf::to_mf_time;

namespace {

using fakes::FakeAacDecoderScript;
using fakes::FakeAacDecoderSystem;
using fakes::FakePcmType;

// AAC LC, 44100 Hz, stereo.
const std::vector<std::uint8_t> kLcStereo = {0x12, 0x10};

// The time base is one over the rate, so a tick is one sample of the configured rate. The codec
// configuration is not derived from rate or channels: a caller that changes those passes bytes to
// go with them.
AudioDecodeConfig config(std::uint32_t rate = 44100, std::uint16_t channels = 2,
                         std::vector<std::uint8_t> asc = kLcStereo) {
    AudioDecodeConfig c;
    c.codec_config = Bytes::adopt(std::move(asc));
    c.time_base = TimeBase{1, rate};
    c.sample_rate = rate;
    c.channels = channels;
    return c;
}

// The first payload byte is what the tests recognise a unit by: the fake transform turns it into
// samples of byte / 256, so 64 comes out as 0.25. The duration is the 1024 samples of one AAC
// unit.
MediaPacket packet(std::uint8_t first_byte, std::int64_t pts) {
    MediaPacket p;
    p.payload = Bytes::adopt({first_byte, 0x21, 0x10});
    p.pts = pts;
    p.dts = pts;
    p.duration = 1024;
    return p;
}

// Polls until the decoder has no frame ready. There are two layers to unwrap: the result may be an
// error, and a good result may hold no frame. An error fails the test and also ends the loop,
// which would otherwise not stop.
std::vector<AudioFrame> poll_all(AudioDecoder& decoder) {
    std::vector<AudioFrame> out;
    for (;;) {
        auto polled = decoder.poll_frame();
        EXPECT_TRUE(polled.ok());
        if (!polled.ok() || !*polled) return out;
        out.push_back(std::move(**polled));
    }
}

// Copies the bytes out instead of casting the pointer, so alignment does not matter. A payload
// under four bytes gives 0, which differs from the levels the tests expect.
float first_float(const AudioFrame& frame) {
    float value = 0;
    if (frame.payload.size() >= 4) std::memcpy(&value, frame.payload.data(), 4);
    return value;
}

class AacDecoderTest : public ::testing::Test {
protected:
    // Runs after the test body's locals are gone, so a COM object still alive here was not
    // released by the decoder. It covers failed opens too, where the steps already done have to be
    // undone.
    void TearDown() override { EXPECT_EQ(fakes::live_objects(), 0); }
};

TEST_F(AacDecoderTest, OpensWithARawAacInputTypeAndStartsStreaming) {
    // Declared before the decoder and so destroyed after it: the decoder still calls into the fake
    // while it closes. The same order is kept in the other tests.
    FakeAacDecoderSystem machine;
    {
        auto decoder = AacDecoder::open(config());
        ASSERT_TRUE(decoder.ok()) << decoder.error().message();
        EXPECT_EQ(decoder->stream_info().codec, Codec::Aac);
        EXPECT_EQ(decoder->stream_info().sample_rate, 44100u);
    }
    const fakes::FakeAacInput input = machine.input();
    EXPECT_EQ(input.rate, 44100u);
    EXPECT_EQ(input.channels, 2u);
    // Payload type 0 stands for raw AAC units, without ADTS headers.
    EXPECT_EQ(input.payload_type, 0u);
    // HEAACWAVEINFO after its WAVEFORMATEX: raw payload, no profile specified; then the config.
    const std::vector<std::uint8_t> user_data = {0, 0, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x10};
    EXPECT_EQ(input.user_data, user_data);

    const std::vector<std::string> calls = machine.calls();
    // Gives the position of a call's first occurrence. A call that was not made counts as the end
    // of the list.
    const auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    EXPECT_LT(at("MFStartup"), at("CoCreateInstance AAC decoder"));
    EXPECT_LT(at("IMFTransform::SetInputType"), at("IMFTransform::SetOutputType"));
    EXPECT_LT(at("IMFTransform::SetOutputType"), at("IMFTransform::ProcessMessage BEGIN_STREAMING"));
    EXPECT_LT(at("IMFTransform::ProcessMessage BEGIN_STREAMING"),
              at("IMFTransform::ProcessMessage START_OF_STREAM"));
}

// The library hands out float samples only: a float type is chosen wherever the transform offers
// it, a transform offering none is refused, and every frame carries the rate and channel count
// of the output type that was set, not of the configuration.
TEST_F(AacDecoderTest, OutputIsFloatAtTheRateAndChannelsTheOutputTypeSays) {
    // The script sets what the transform reports and config what the caller claims. The last three
    // fields are what each frame must carry, and in the SBR rows they differ from the
    // configuration.
    struct Case {
        const char* name;
        FakeAacDecoderScript script;
        AudioDecodeConfig config;
        std::uint32_t rate;
        std::uint16_t channels;
        std::int64_t duration;
    };
    FakeAacDecoderScript pcm_first;
    pcm_first.offered = {FakePcmType::Pcm16, FakePcmType::Float32};
    FakeAacDecoderScript sbr;
    sbr.sbr = true;
    FakeAacDecoderScript sbr_ps;
    sbr_ps.sbr = true;
    sbr_ps.parametric_stereo = true;
    const Case cases[] = {
        {"float offered first", {}, config(), 44100, 2, 1024},
        {"16-bit PCM offered first", pcm_first, config(), 44100, 2, 1024},
        // HE-AAC: the configuration gives the core's rate, SBR doubles it.
        {"SBR", sbr, config(22050, 2, {0x13, 0x90}), 44100, 2, 2048},
        // HE-AAC v2: a mono core decoded to stereo at twice its rate.
        {"SBR and parametric stereo", sbr_ps, config(24000, 1, {0x13, 0x08}), 48000, 2, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAacDecoderSystem machine(c.script);
        auto decoder = AacDecoder::open(c.config);
        ASSERT_TRUE(decoder.ok()) << decoder.error().message();
        ASSERT_TRUE(decoder->push_packet(packet(64, 0)).ok());
        ASSERT_TRUE(decoder->push_packet(packet(128, 1024)).ok());
        // Without the flush the second unit would stay inside the transform and one frame would be
        // missing.
        ASSERT_TRUE(decoder->flush().ok());
        const std::vector<AudioFrame> frames = poll_all(*decoder);
        ASSERT_EQ(frames.size(), 2u);
        for (const AudioFrame& frame : frames) {
            EXPECT_EQ(frame.format, SampleFormat::F32);
            EXPECT_EQ(frame.sample_rate, c.rate);
            EXPECT_EQ(frame.channels, c.channels);
            EXPECT_EQ(frame.duration, c.duration);
            // The duration counts samples per channel at the output rate, not ticks of the
            // configured time base. With SBR a unit gives 2048 of them, so a stereo float frame
            // has 2048 * 2 * 4 = 16384 bytes.
            EXPECT_EQ(frame.payload.size(), static_cast<std::size_t>(c.duration) * c.channels * 4);
        }
        EXPECT_EQ(first_float(frames[0]), 0.25F);
        EXPECT_EQ(first_float(frames[1]), 0.5F);
    }

    FakeAacDecoderScript pcm_only;
    pcm_only.offered = {FakePcmType::Pcm16};
    FakeAacDecoderSystem machine(pcm_only);
    auto decoder = AacDecoder::open(config());
    ASSERT_FALSE(decoder.ok());
    EXPECT_EQ(decoder.error(), DecodeError::unsupported());
    const std::vector<std::string> calls = machine.calls();
    // The offered types are looked through before one is set, so a transform without float is
    // refused with no output type tried. This is reported as unsupported, apart from the platform
    // failures further down.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "IMFTransform::SetOutputType"), 0);
}

// A change of output format mid-stream is agreed again (float, new rate and channels, a buffer
// of the new size) and decoding goes on.
TEST_F(AacDecoderTest, AnOutputFormatChangeIsAgreedAgain) {
    FakeAacDecoderScript script;
    // The first block keeps the format agreed at open and the change comes before the second, so
    // frame 0 is checked apart from the rest.
    script.change_after_blocks = 1;
    script.changed_rate = 88200;  // SBR found only in the stream: twice the frames per unit
    script.changed_channels = 1;
    FakeAacDecoderSystem machine(script);
    auto decoder = AacDecoder::open(config());
    ASSERT_TRUE(decoder.ok());
    for (std::uint8_t i = 0; i < 4; ++i) {
        // The first bytes are 32, 64, 96 and 128, giving levels from 0.125 to 0.5. Each frame can
        // be told from the others, which shows that the unit being decoded when the format changed
        // was neither lost nor repeated.
        auto pushed = decoder->push_packet(packet(static_cast<std::uint8_t>(32 * (i + 1)), i * 1024));
        ASSERT_TRUE(pushed.ok()) << pushed.error().message();
    }
    ASSERT_TRUE(decoder->flush().ok());
    const std::vector<AudioFrame> frames = poll_all(*decoder);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].sample_rate, 44100u);
    EXPECT_EQ(frames[0].channels, 2);
    EXPECT_EQ(frames[0].duration, 1024);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].sample_rate, 88200u);
        EXPECT_EQ(frames[i].channels, 1);
        EXPECT_EQ(frames[i].duration, 2048);
        EXPECT_EQ(frames[i].format, SampleFormat::F32);
        EXPECT_EQ(first_float(frames[i]), static_cast<float>(32 * (i + 1)) / 256.0F);
    }
    const std::vector<std::string> calls = machine.calls();
    // Once at open and once for the change; the later blocks must not agree the type again.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "IMFTransform::SetOutputType"), 2);
}

TEST_F(AacDecoderTest, TimestampsGoThroughHundredNanosecondUnits) {
    FakeAacDecoderSystem machine;
    AudioDecodeConfig c = config();
    auto decoder = AacDecoder::open(c);
    ASSERT_TRUE(decoder.ok());
    ASSERT_TRUE(decoder->push_packet(packet(1, 44100)).ok());       // one second
    ASSERT_TRUE(decoder->push_packet(packet(1, -44100)).ok());      // before the start
    // INT64_MAX / 44100 seconds is about 2 * 10^21 units of 100 ns, far past 64 bits. The packet
    // is still decoded, with time 0 in place of an error.
    ASSERT_TRUE(decoder->push_packet(packet(1, INT64_MAX)).ok());   // beyond 100 ns units: 0
    ASSERT_TRUE(decoder->flush().ok());
    const std::vector<LONGLONG> times = {10'000'000, -10'000'000, 0};
    EXPECT_EQ(machine.input_times(), times);
    const std::vector<AudioFrame> frames = poll_all(*decoder);
    ASSERT_EQ(frames.size(), 3u);
    // Each timestamp comes back through the transform's units unchanged, and the order of pushing
    // is kept although the times go backwards.
    EXPECT_EQ(frames[0].pts, 44100);
    EXPECT_EQ(frames[1].pts, -44100);
    EXPECT_EQ(frames[2].pts, 0);

    // Out of the transform: the nearest unit, halves away from zero.
    EXPECT_EQ(from_mf_time(113, TimeBase{1, 44100}), 0);  // 0.4983
    EXPECT_EQ(from_mf_time(114, TimeBase{1, 44100}), 1);  // 0.5027
    // 5 units are half a microsecond, exactly halfway, so this line and the next pin the rounding
    // for both signs.
    EXPECT_EQ(from_mf_time(5, TimeBase{1, 1'000'000}), 1);
    EXPECT_EQ(from_mf_time(-5, TimeBase{1, 1'000'000}), -1);
    // A time base with a zero numerator has ticks of no length, so no tick count can express the
    // time.
    EXPECT_EQ(from_mf_time(1, TimeBase{0, 1}), std::nullopt);
    // One third of a second is 3,333,333.3 units. Rounding downward would give -3,333,334 here.
    EXPECT_EQ(to_mf_time(-1, TimeBase{1, 3}), -3'333'333);  // truncated toward zero
    EXPECT_EQ(to_mf_time(INT64_MIN, TimeBase{UINT64_MAX, 1}), std::nullopt);
}

TEST_F(AacDecoderTest, FlushDrainsWhatTheTransformHoldsAndClosesForInput) {
    FakeAacDecoderSystem machine;
    auto decoder = AacDecoder::open(config());
    ASSERT_TRUE(decoder.ok());
    ASSERT_TRUE(decoder->push_packet(packet(8, 0)).ok());
    // The transform holds the only unit back until it is drained.
    EXPECT_TRUE(poll_all(*decoder).empty());

    MediaPacket discarded = packet(9, 1024);
    discarded.discard = true;
    // A discarded packet is accepted but not decoded, so it yields no frame and the count of input
    // times stays at one.
    ASSERT_TRUE(decoder->push_packet(discarded).ok());
    EXPECT_EQ(machine.input_times().size(), 1u);  // never reached the transform

    ASSERT_TRUE(decoder->flush().ok());
    // Flushing closes the input but not the output: the frame that the drain released is still
    // there to be polled below.
    EXPECT_EQ(decoder->push_packet(packet(10, 2048)).error(), DecodeError::closed());
    const std::size_t calls_before = machine.calls().size();
    EXPECT_TRUE(decoder->flush().ok());
    EXPECT_EQ(machine.calls().size(), calls_before);  // the second flush sends nothing
    const std::vector<AudioFrame> frames = poll_all(*decoder);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(first_float(frames[0]), 8.0F / 256.0F);

    const std::vector<std::string> calls = machine.calls();
    const auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    // The transform has to be drained between the end of the stream and the end of streaming, or
    // the unit it holds back would be lost.
    EXPECT_LT(at("IMFTransform::ProcessMessage END_OF_STREAM"), at("IMFTransform::ProcessMessage DRAIN"));
    EXPECT_LT(at("IMFTransform::ProcessMessage DRAIN"), at("IMFTransform::ProcessMessage END_STREAMING"));
}

TEST_F(AacDecoderTest, FailuresOfThePlatformAreBackendFailures) {
    struct Case {
        const char* call;
        HRESULT hr;
    };
    // One row for each step of opening that can fail, from creating the transform to the start of
    // the stream. A failed listing of output types is a backend failure, unlike a list that was
    // read and has no float type.
    const Case at_open[] = {
        {"CoCreateInstance AAC decoder", REGDB_E_CLASSNOTREG},
        {"MFCreateMediaType", E_OUTOFMEMORY},
        {"IMFTransform::SetInputType", MF_E_INVALIDMEDIATYPE},
        {"IMFTransform::GetOutputAvailableType", MF_E_NO_MORE_TYPES},
        {"IMFTransform::SetOutputType", MF_E_INVALIDMEDIATYPE},
        {"IMFTransform::GetOutputStreamInfo", E_FAIL},
        {"IMFTransform::ProcessMessage START_OF_STREAM", E_FAIL},
    };
    for (const Case& c : at_open) {
        SCOPED_TRACE(c.call);
        FakeAacDecoderSystem machine;
        // A failure set here stays in force until the same call is set back to S_OK, as the second
        // half of the test does.
        machine.fail(c.call, c.hr);
        auto decoder = AacDecoder::open(config());
        ASSERT_FALSE(decoder.ok());
        EXPECT_EQ(decoder.error(), DecodeError::backend_failure());
    }

    // A refused packet leaves the decoder usable and what it queued stays queued.
    FakeAacDecoderSystem machine;
    auto decoder = AacDecoder::open(config());
    ASSERT_TRUE(decoder.ok());
    ASSERT_TRUE(decoder->push_packet(packet(1, 0)).ok());
    // The second packet pushes the first one's frame out of the transform. That frame is the one
    // still queued after both refusals, while the second unit is held back.
    ASSERT_TRUE(decoder->push_packet(packet(2, 1024)).ok());
    machine.fail("IMFTransform::ProcessInput", E_FAIL);
    EXPECT_EQ(decoder->push_packet(packet(3, 2048)).error(), DecodeError::backend_failure());
    machine.fail("IMFTransform::ProcessInput", S_OK);
    // The sample is created during the push as well, so running out of memory there is reported by
    // push_packet and not by a later poll.
    machine.fail("MFCreateSample", E_OUTOFMEMORY);
    EXPECT_EQ(decoder->push_packet(packet(3, 2048)).error(), DecodeError::backend_failure());
    machine.fail("MFCreateSample", S_OK);
    EXPECT_EQ(poll_all(*decoder).size(), 1u);
    EXPECT_TRUE(decoder->push_packet(packet(4, 3072)).ok());

    // A packet without payload is the caller's mistake, reported as invalid input and not as a
    // failure of the platform.
    EXPECT_EQ(decoder->push_packet(MediaPacket{}).error(), DecodeError::invalid_input());
}

TEST_F(AacDecoderTest, OpenChecksItsConfigurationFirst) {
    FakeAacDecoderSystem machine;
    AudioDecodeConfig zero_den = config();
    zero_den.time_base.den = 0;
    // A rate of 0 also makes the time base 1/0 in config(). The zero_den case has a valid rate and
    // so tests the denominator by itself.
    EXPECT_EQ(AacDecoder::open(config(0)).error(), DecodeError::invalid_input());
    EXPECT_EQ(AacDecoder::open(config(44100, 0)).error(), DecodeError::invalid_input());
    EXPECT_EQ(AacDecoder::open(zero_den).error(), DecodeError::invalid_input());
    EXPECT_EQ(AacDecoder::open(config(44100, 2, {})).error(), DecodeError::unsupported());
    // The session refuses an empty configuration before the decoder sees it.
    EXPECT_EQ(AudioDecodeSession::open(Codec::Aac, config(44100, 2, {})).error(),
              DecodeError::invalid_input());
    // No transform may have been created for a refused configuration. Starting the platform is the
    // one call allowed.
    EXPECT_TRUE(machine.calls().empty() || machine.calls() == std::vector<std::string>{"MFStartup"});
}

TEST_F(AacDecoderTest, TheSessionRefusesAnEmptyAacPacket) {
    FakeAacDecoderSystem machine;
    auto session = AudioDecodeSession::open(Codec::Aac, config());
    ASSERT_TRUE(session.ok());
    MediaPacket empty;
    empty.discard = true;  // even a discarded one: AAC cannot conceal
    EXPECT_EQ(session->push_packet(empty).error(), DecodeError::invalid_input());
    // The refusal must not close the session: the next good packet is taken.
    EXPECT_TRUE(session->push_packet(packet(5, 0)).ok());
}


// The probe opens the platform's AAC decoder for AAC.
TEST_F(AacDecoderTest, TheSupportProbeOpensThePlatformsAacDecoder) {
    {
        // The inner scope takes this fake down before the second one is set up.
        FakeAacDecoderSystem machine;
        EXPECT_EQ(decoder_support_probe(Codec::Aac), DecoderSupport::Supported);
        const std::vector<std::string> calls = machine.calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "CoCreateInstance AAC decoder"), 1);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "MFCreateMediaType"), 1);  // the input type only
    }
    FakeAacDecoderSystem machine;
    // A class that is not registered makes the probe answer Failed, since opening the decoder
    // itself went wrong.
    machine.fail("CoCreateInstance AAC decoder", REGDB_E_CLASSNOTREG);
    EXPECT_EQ(decoder_support_probe(Codec::Aac), DecoderSupport::Failed);
}

}  // namespace
}  // namespace tavrinel::decoder::mf
