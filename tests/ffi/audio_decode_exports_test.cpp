// The audio decode session exports: configuration records, the open checks, the push/poll/flush
// life of a session (Opus through libopus, which every build has), the frame's NULL checks and
// the poisoned handle.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ffi/fault_seam.hpp"
#include "tavrinel/device.h"
#include "tavrinel/pipeline.h"

namespace tavrinel::ffi {
namespace {

// One fiftieth of a second; at 48 kHz that is 48000 / 50 = 960 sample frames per packet.
constexpr TavrinelTimeBase kTwentyMs{1, 50};
// A 20 ms Opus frame at 48 kHz: 960 sample frames.
constexpr std::size_t kTwentyMsFrames = 960;

// Closes the session on every way out of a test, including a failed ASSERT. A handle that was
// never opened is NULL, which close accepts.
struct Session {
    TavrinelAudioDecodeSession* handle = nullptr;
    ~Session() { tavrinel_audio_decode_session_close(handle); }
};

// Builds a packet that borrows the payload, so the vector must outlive every use of the packet. An
// empty payload becomes NULL with length 0, the form an Opus session takes as a lost packet.
TavrinelPacket packet_of(const std::vector<std::uint8_t>& payload, std::int64_t pts) {
    TavrinelPacket packet{};
    packet.pts = pts;
    packet.dts = pts;
    packet.duration = 960;
    packet.data = payload.empty() ? nullptr : payload.data();
    packet.len = payload.size();
    return packet;
}

class AudioDecodeExports : public ::testing::Test {
protected:
    // Disarms after each test, so a fault that was armed but never hit cannot fire in the next
    // one.
    void TearDown() override { fault_seam::disarm(); }

    // An Opus session over 20 ms frames at 48 kHz.
    void open_opus(Session& session, std::uint16_t channels = 2) {
        const TavrinelAudioDecodeConfig config =
            tavrinel_audio_decode_config_opus(48000, channels, kTwentyMs);
        // A failed ASSERT in a helper ends only the helper; the calling test goes on with a NULL
        // handle.
        ASSERT_EQ(tavrinel_audio_decode_session_open(&config, &session.handle), 0);
        ASSERT_NE(session.handle, nullptr);
    }
};

TEST_F(AudioDecodeExports, ConfigurationRecordsCarryWhatTheyAreGiven) {
    const std::uint8_t asc[] = {0x12, 0x10};
    const TavrinelAudioDecodeConfig aac =
        tavrinel_audio_decode_config_aac(44100, 2, TavrinelTimeBase{1, 44100}, asc, sizeof asc);
    EXPECT_EQ(aac.codec, static_cast<std::uint32_t>(TAVRINEL_CODEC_AAC));
    EXPECT_EQ(aac.sample_rate, 44100u);
    EXPECT_EQ(aac.channels, 2);
    EXPECT_EQ(aac.time_base.num, 1u);
    EXPECT_EQ(aac.time_base.den, 44100u);
    // The pointers themselves are compared: the record refers to the caller's array, which must
    // stay alive until the open has used it.
    EXPECT_EQ(aac.codec_config, asc);  // stored, not copied
    EXPECT_EQ(aac.codec_config_len, 2u);

    // 3/25 s is 120 ms. The record carries the fraction exactly as given, and Opus has no
    // configuration bytes, so the pointer is NULL and the length 0.
    const TavrinelAudioDecodeConfig opus = tavrinel_audio_decode_config_opus(48000, 1, TavrinelTimeBase{3, 25});
    EXPECT_EQ(opus.codec, static_cast<std::uint32_t>(TAVRINEL_CODEC_OPUS));
    EXPECT_EQ(opus.sample_rate, 48000u);
    EXPECT_EQ(opus.channels, 1);
    EXPECT_EQ(opus.time_base.num, 3u);
    EXPECT_EQ(opus.time_base.den, 25u);
    EXPECT_EQ(opus.codec_config, nullptr);
    EXPECT_EQ(opus.codec_config_len, 0u);
}

// Each case breaks a configuration in a named way and expects a status: 4 for a codec without a
// decoder, 5 for unusable values, 1 for a NULL pointer with a length, and 13 for what passes those
// checks but libopus turns down.
TEST_F(AudioDecodeExports, OpenRefusesWhatCannotBeDecoded) {
    const std::uint8_t asc[] = {0x12, 0x10};
    const auto aac = [&](std::uint32_t rate, std::uint16_t channels, const std::uint8_t* config,
                         std::size_t len) {
        return tavrinel_audio_decode_config_aac(rate, channels, TavrinelTimeBase{1, 44100}, config, len);
    };
    // Starts from an AAC record with valid values and swaps only the codec, so the refusal can
    // come from nothing else.
    const auto with_codec = [&](std::uint32_t codec) {
        TavrinelAudioDecodeConfig config = aac(44100, 2, asc, sizeof asc);
        config.codec = codec;
        return config;
    };
    struct Case {
        const char* name;
        TavrinelAudioDecodeConfig config;
        std::int32_t status;
    };
    // The Opus lengths follow from rate times time base: 44100 / 40 = 1102.5 is not whole, 48000 /
    // 5 = 9600 frames are 200 ms, and 48000 / 1000 = 48 frames are less than the 120 that make 2.5
    // ms. By contrast 44100 / 50 = 882 is whole and lasts 20 ms, so that case gets as far as
    // libopus and answers 13 instead of 5.
    const Case cases[] = {
        {"H.264 is not audio", with_codec(TAVRINEL_CODEC_H264), 4},
        {"MP3 has no decoder", with_codec(TAVRINEL_CODEC_MP3), 4},
        {"a codec past the enumeration", with_codec(0xFFFFFFFFu), 4},
        {"AAC at rate 0", aac(0, 2, asc, sizeof asc), 5},
        {"AAC without channels", aac(44100, 0, asc, sizeof asc), 5},
        {"AAC without configuration", aac(44100, 2, nullptr, 0), 5},
        {"AAC with a NULL configuration of length 2", aac(44100, 2, nullptr, 2), 1},
        {"rate 0 comes before the NULL configuration", aac(0, 2, nullptr, 2), 5},
        {"Opus at rate 0", tavrinel_audio_decode_config_opus(0, 2, kTwentyMs), 5},
        {"Opus without channels", tavrinel_audio_decode_config_opus(48000, 0, kTwentyMs), 5},
        {"Opus frame of 1/40 s at 44100 Hz is not whole",
         tavrinel_audio_decode_config_opus(44100, 2, TavrinelTimeBase{1, 40}), 5},
        {"Opus frame longer than 120 ms", tavrinel_audio_decode_config_opus(48000, 2, TavrinelTimeBase{1, 5}), 5},
        // libopus conceals a lost packet only in whole 2.5 ms units.
        {"Opus frame of 1 ms", tavrinel_audio_decode_config_opus(48000, 2, TavrinelTimeBase{1, 1000}), 5},
        {"Opus frame of one sample", tavrinel_audio_decode_config_opus(48000, 2, TavrinelTimeBase{1, 48000}), 5},
        {"Opus with a zero time base", tavrinel_audio_decode_config_opus(48000, 2, TavrinelTimeBase{1, 0}), 5},
        {"Opus at a rate libopus does not take", tavrinel_audio_decode_config_opus(44100, 2, TavrinelTimeBase{1, 50}), 13},
        {"Opus with three channels", tavrinel_audio_decode_config_opus(48000, 3, kTwentyMs), 13},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure message, as all cases share the same two expectations.
        SCOPED_TRACE(c.name);
        int placeholder = 0;  // the open writes NULL over whatever was there
        TavrinelAudioDecodeSession* session = reinterpret_cast<TavrinelAudioDecodeSession*>(&placeholder);
        EXPECT_EQ(tavrinel_audio_decode_session_open(&c.config, &session), c.status);
        EXPECT_EQ(session, nullptr);
    }

    // With a valid configuration, the two refusals below can come only from the NULL argument.
    const TavrinelAudioDecodeConfig opus = tavrinel_audio_decode_config_opus(48000, 2, kTwentyMs);
    TavrinelAudioDecodeSession* session = nullptr;
    EXPECT_EQ(tavrinel_audio_decode_session_open(nullptr, &session), 1);
    EXPECT_EQ(tavrinel_audio_decode_session_open(&opus, nullptr), 1);

    // The same valid configuration now fails through the armed fault, and the output must be NULL
    // as after any other refused open.
    fault_seam::arm(fault_seam::Kind::OutOfMemory);
    EXPECT_EQ(tavrinel_audio_decode_session_open(&opus, &session), 12);
    EXPECT_EQ(session, nullptr);
}

// AAC goes through the platform's AAC decoder transform: on Windows (and wine) it opens with the
// configuration of an AAC LC stereo stream; on a machine without Media Foundation, as the Linux
// stand-in is with nothing installed, the open answers that there is no backend.
TEST_F(AudioDecodeExports, AacOpensWhereThePlatformDecoderIs) {
    const std::uint8_t asc[] = {0x12, 0x10};
    const TavrinelAudioDecodeConfig config =
        tavrinel_audio_decode_config_aac(44100, 2, TavrinelTimeBase{1, 44100}, asc, sizeof asc);
    Session session;
#ifdef _WIN32
    ASSERT_EQ(tavrinel_audio_decode_session_open(&config, &session.handle), 0);
    // AAC cannot conceal a lost packet.
    TavrinelPacket empty = packet_of({}, 0);
    EXPECT_EQ(tavrinel_audio_decode_session_push_packet(session.handle, &empty), 5);
    TavrinelDecodedAudioFrame frame{};
    // Starts at 1 so that the 0 expected below must have been written by the poll; the refused
    // packet has left no frame behind.
    std::uint8_t has_frame = 1;
    EXPECT_EQ(tavrinel_audio_decode_session_poll_frame(session.handle, &frame, &has_frame), 0);
    EXPECT_EQ(has_frame, 0);
    EXPECT_EQ(tavrinel_audio_decode_session_flush(session.handle), 0);
    // Flushing twice is allowed and answers 0 again.
    EXPECT_EQ(tavrinel_audio_decode_session_flush(session.handle), 0);
    // Real bytes are used because an empty packet is refused with 5 on AAC anyway; here the 14 can
    // come only from the flush.
    const std::vector<std::uint8_t> payload = {0x21, 0x10};
    TavrinelPacket late = packet_of(payload, 0);
    EXPECT_EQ(tavrinel_audio_decode_session_push_packet(session.handle, &late), 14);
#else
    // Session's destructor then closes a NULL handle, which does nothing.
    EXPECT_EQ(tavrinel_audio_decode_session_open(&config, &session.handle), 3);
    EXPECT_EQ(session.handle, nullptr);
#endif
}

TEST_F(AudioDecodeExports, OpusConcealsAnEmptyPacketAndCopiesThePacketsTimes) {
    Session session;
    open_opus(session);

    // The pts differs from 0 and from the duration, so a frame that failed to copy either value,
    // or swapped them, would show.
    TavrinelPacket lost = packet_of({}, 480);
    lost.duration = 960;
    lost.discard = 1;  // decoded like any other Opus packet
    ASSERT_EQ(tavrinel_audio_decode_session_push_packet(session.handle, &lost), 0);

    TavrinelDecodedAudioFrame frame{};
    std::uint8_t has_frame = 0;
    ASSERT_EQ(tavrinel_audio_decode_session_poll_frame(session.handle, &frame, &has_frame), 0);
    ASSERT_EQ(has_frame, 1);
    EXPECT_EQ(frame.pts, 480);
    EXPECT_EQ(frame.duration, 960);
    EXPECT_EQ(frame.sample_rate, 48000u);
    EXPECT_EQ(frame.channels, 2);
    EXPECT_EQ(frame.sample_format, static_cast<std::uint32_t>(TAVRINEL_SAMPLE_FORMAT_F32));
    // 960 sample frames of 2 channels at 4 bytes each make 7680 bytes; `len` counts bytes, not
    // samples.
    EXPECT_EQ(frame.len, kTwentyMsFrames * 2 * sizeof(float));
    EXPECT_NE(frame.data, nullptr);
    // The caller owns a polled frame and gives it back here. The free also clears the pointer and
    // length, so the record can be used for another poll.
    tavrinel_decoded_audio_frame_free(&frame);
    EXPECT_EQ(frame.data, nullptr);
    EXPECT_EQ(frame.len, 0u);

    // Nothing more: has_frame 0 and the record untouched.
    frame.pts = 77;
    // Both values are markers: the 9 must be overwritten with 0, while the 77 must survive a poll
    // that finds no frame.
    has_frame = 9;
    ASSERT_EQ(tavrinel_audio_decode_session_poll_frame(session.handle, &frame, &has_frame), 0);
    EXPECT_EQ(has_frame, 0);
    EXPECT_EQ(frame.pts, 77);
}

// A flush ends the input side only: what was decoded before it can still be fetched.
TEST_F(AudioDecodeExports, AfterFlushPushesAreRefusedAndQueuedBlocksStayPollable) {
    Session session;
    open_opus(session, 1);
    TavrinelPacket lost = packet_of({}, 0);
    // The same record is pushed twice, and each push queues a block of its own, which gives the
    // count of 2 at the end.
    ASSERT_EQ(tavrinel_audio_decode_session_push_packet(session.handle, &lost), 0);
    ASSERT_EQ(tavrinel_audio_decode_session_push_packet(session.handle, &lost), 0);

    // Between the two flushes a push is refused with 14, and that refusal does not stop the second
    // flush from succeeding.
    EXPECT_EQ(tavrinel_audio_decode_session_flush(session.handle), 0);
    EXPECT_EQ(tavrinel_audio_decode_session_push_packet(session.handle, &lost), 14);
    EXPECT_EQ(tavrinel_audio_decode_session_flush(session.handle), 0);

    int polled = 0;
    // The poll answers 0 with or without a frame, so has_frame is what ends the loop, and each
    // frame must be freed before the next round.
    for (;;) {
        TavrinelDecodedAudioFrame frame{};
        std::uint8_t has_frame = 0;
        ASSERT_EQ(tavrinel_audio_decode_session_poll_frame(session.handle, &frame, &has_frame), 0);
        if (has_frame == 0) break;
        ++polled;
        tavrinel_decoded_audio_frame_free(&frame);
    }
    // Two blocks from before the flush; the refused push has added none.
    EXPECT_EQ(polled, 2);
}

TEST_F(AudioDecodeExports, RefusesBadArgumentsAndAPacketLibopusCannotRead) {
    Session session;
    open_opus(session);
    TavrinelDecodedAudioFrame frame{};
    std::uint8_t has_frame = 0;
    // An empty packet is valid for Opus, so each refusal below comes from the one argument that is
    // wrong.
    TavrinelPacket packet = packet_of({}, 0);

    EXPECT_EQ(tavrinel_audio_decode_session_push_packet(nullptr, &packet), 1);
    EXPECT_EQ(tavrinel_audio_decode_session_push_packet(session.handle, nullptr), 1);
    // NULL data is accepted only with length 0, as a lost packet; with any other length it counts
    // as a NULL argument.
    packet.len = 4;  // NULL data with a length
    EXPECT_EQ(tavrinel_audio_decode_session_push_packet(session.handle, &packet), 1);
    EXPECT_EQ(tavrinel_audio_decode_session_poll_frame(nullptr, &frame, &has_frame), 1);
    EXPECT_EQ(tavrinel_audio_decode_session_poll_frame(session.handle, nullptr, &has_frame), 1);
    EXPECT_EQ(tavrinel_audio_decode_session_poll_frame(session.handle, &frame, nullptr), 1);
    EXPECT_EQ(tavrinel_audio_decode_session_flush(nullptr), 1);
    // Closing NULL must do nothing, which Session's destructor relies on after a failed open.
    tavrinel_audio_decode_session_close(nullptr);

    // A 120 ms packet (code 3, 6 frames of 20 ms) decodes to more than the 20 ms the session
    // was opened for: libopus refuses it, and the session stays usable.
    const std::vector<std::uint8_t> six_frames = {0xFF, 0x06, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8};
    // The payload is a named vector because the packet only points at its bytes.
    TavrinelPacket too_long = packet_of(six_frames, 0);
    // Six frames of 960 make 5760 sample frames, against room for 960.
    EXPECT_EQ(tavrinel_audio_decode_session_push_packet(session.handle, &too_long), 13);
    TavrinelPacket lost = packet_of({}, 0);
    // A good packet straight after the refused one has to be accepted and give a frame, which
    // shows that a decode error does not poison the session as a fault does.
    EXPECT_EQ(tavrinel_audio_decode_session_push_packet(session.handle, &lost), 0);
    ASSERT_EQ(tavrinel_audio_decode_session_poll_frame(session.handle, &frame, &has_frame), 0);
    EXPECT_EQ(has_frame, 1);
    tavrinel_decoded_audio_frame_free(&frame);
}

// The call that hits the fault answers 12; from then on push, poll and flush answer 2, and closing
// the session is all that is left to do, here by Session's destructor.
TEST_F(AudioDecodeExports, AFaultPoisonsTheSessionUntilClose) {
    Session session;
    open_opus(session);
    TavrinelPacket lost = packet_of({}, 0);
    // Leaves a decoded block in the queue, so the poll below answers 2 although a frame was ready
    // before the fault.
    ASSERT_EQ(tavrinel_audio_decode_session_push_packet(session.handle, &lost), 0);

    fault_seam::arm();
    EXPECT_EQ(tavrinel_audio_decode_session_push_packet(session.handle, &lost), 12);

    TavrinelDecodedAudioFrame frame{};
    std::uint8_t has_frame = 7;
    EXPECT_EQ(tavrinel_audio_decode_session_push_packet(session.handle, &lost), 2);
    EXPECT_EQ(tavrinel_audio_decode_session_poll_frame(session.handle, &frame, &has_frame), 2);
    // The poisoned poll must leave the caller's values alone, so the marker 7 is still there.
    EXPECT_EQ(has_frame, 7);
    EXPECT_EQ(tavrinel_audio_decode_session_flush(session.handle), 2);
    // The frame's NULL checks still come first.
    EXPECT_EQ(tavrinel_audio_decode_session_poll_frame(session.handle, nullptr, &has_frame), 1);
}

}  // namespace
}  // namespace tavrinel::ffi
