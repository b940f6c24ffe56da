// The status tables: every kind of every mapped error lands on its family's code.

#include <gtest/gtest.h>

#include <cstring>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "decoder/vulkan/vulkan_decode_error.hpp"
#include "ffi/container_status.hpp"
#include "ffi/device_status.hpp"
#include "ffi/pipeline_status.hpp"

namespace tavrinel::ffi {
namespace {

using container::adts::AdtsError;
using container::flv::FlvError;
using container::flv::FlvMuxAdapterError;
using container::generic::ContainerMuxError;
using container::generic::Mp4MuxAdapterError;
using container::generic::WebMMuxAdapterError;
using container::isobmff::IsoBmffError;
using container::mpeg_audio::MpegAudioError;
using container::mpegts::TsError;
using container::ogg::OggError;
using container::replay::ReplayError;
using container::wav::WavError;
using container::webm::WebMMuxError;
using decoder::DecodeError;
using device::CaptureError;
using encoder::EncodeError;
using session::EncodeSessionError;
using session::FrameFilterError;
using sw::apm::ApmError;
using sw::opus::OpusError;

// Builds errors through their factories, passes them to the function that turns them into a C
// status, and compares the answer with a literal number. Most checks are tables of rows holding a
// name, the status already computed, and the expected number, which expect_rows walks. Codes
// belong to a family: 6 is a backend failure for encoders, devices and pipelines but is unused for
// containers, so an expected number makes sense only beside the function that produced it. Other
// tests check that a native code and failed step survive classification, and that a kind outside
// its table throws.
struct Row {
    const char* name;
    std::int32_t status;
    std::int32_t expected;
};

// Uses EXPECT, not ASSERT, so one run reports all the rows that differ. The trace is needed
// because a failure would otherwise show just two numbers with no hint of which error they came
// from.
void expect_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.status, row.expected);
    }
}

// The statuses are computed while the vector is being built, so a mapping that throws would end
// the test before any row is compared. Two tests share this table: one checks the exact codes, the
// other that 6 never appears among them.
std::vector<Row> container_rows() {
    // The codes group by what went wrong: 1 a bad argument, 3 a refused track, 4 a refused sample
    // or its timing, 5 invalid data, 9 a codec the container can't carry, 10 a stream or PID that
    // wasn't registered. An adapter error that wraps a writer's error takes the writer's code, so
    // InvalidSample is 4 with or without the MP4 adapter. Size refusals are not uniform: an ADTS
    // frame that is too large answers 4, while the FLV, Ogg and WAV ones answer 5.
    return {
        {"MP4 InvalidTrack", isobmff_error_status(IsoBmffError::invalid_track()), 3},
        {"MP4 InvalidSample", isobmff_error_status(IsoBmffError::invalid_sample()), 4},
        {"MP4 InvalidData", isobmff_error_status(IsoBmffError::invalid_data()), 5},
        {"MP4 adapter writer refusal",
         mp4_mux_adapter_error_status(Mp4MuxAdapterError::mux(IsoBmffError::invalid_sample())), 4},
        {"MP4 adapter NoSampleEntry",
         mp4_mux_adapter_error_status(Mp4MuxAdapterError::no_sample_entry(Codec::Mp3)), 9},
        {"WebM track number zero",
         webm_mux_adapter_error_status(WebMMuxAdapterError::mux(WebMMuxError::track_number_zero())),
         5},
        {"WebM duplicate track number",
         webm_mux_adapter_error_status(
             WebMMuxAdapterError::mux(WebMMuxError::duplicate_track_number(1))),
         5},
        {"WebM unregistered track number",
         webm_mux_adapter_error_status(
             WebMMuxAdapterError::mux(WebMMuxError::unregistered_track_number(2))),
         5},
        {"WebM empty lace",
         webm_mux_adapter_error_status(WebMMuxAdapterError::mux(WebMMuxError::empty_lace())), 5},
        {"WebM too many laced frames",
         webm_mux_adapter_error_status(
             WebMMuxAdapterError::mux(WebMMuxError::too_many_laced_frames(257))),
         5},
        {"WebM NoCodecId",
         webm_mux_adapter_error_status(WebMMuxAdapterError::no_codec_id(Codec::Aac)), 9},
        {"WebM UnregisteredStream",
         webm_mux_adapter_error_status(WebMMuxAdapterError::unregistered_stream(4)), 10},
        {"FLV bad signature",
         flv_mux_adapter_error_status(FlvMuxAdapterError::flv(FlvError::bad_signature())), 5},
        {"FLV unknown tag type",
         flv_mux_adapter_error_status(FlvMuxAdapterError::flv(FlvError::unknown_tag_type(7))), 5},
        {"FLV data too large",
         flv_mux_adapter_error_status(FlvMuxAdapterError::flv(FlvError::data_too_large(1u << 24))),
         5},
        {"FLV tag before header",
         flv_mux_adapter_error_status(FlvMuxAdapterError::flv(FlvError::tag_before_header())), 5},
        {"FLV NoTagEncoding",
         flv_mux_adapter_error_status(FlvMuxAdapterError::no_tag_encoding(Codec::Vp9)), 9},
        {"FLV NoTrack", flv_mux_adapter_error_status(FlvMuxAdapterError::no_track(3)), 10},
        {"replay NotAdded", replay_error_status(ReplayError::not_added(1)), 10},
        {"replay AlreadyAdded", replay_error_status(ReplayError::already_added(1)), 3},
        {"replay DegenerateTimebase",
         replay_error_status(ReplayError::degenerate_timebase(1, 0, 1)), 1},
        {"replay DtsOutOfOrder", replay_error_status(ReplayError::dts_out_of_order(1, 5, 9)), 4},
        {"TS PidOutOfRange", ts_error_status(TsError::pid_out_of_range(0x2000)), 1},
        {"TS UnregisteredPid", ts_error_status(TsError::unregistered_pid(0x100)), 10},
        {"TS BadSyncByte", ts_error_status(TsError::bad_sync_byte()), 5},
        {"TS CrcMismatch", ts_error_status(TsError::crc_mismatch(1, 2)), 5},
        {"TS UnexpectedTableId", ts_error_status(TsError::unexpected_table_id(3, 2)), 5},
        {"TS BadPesStartCode", ts_error_status(TsError::bad_pes_start_code()), 5},
        {"TS UnrecognizedStreamType", ts_error_status(TsError::unrecognized_stream_type(0x99)), 5},
        {"ADTS unsupported sample rate",
         adts_error_status(AdtsError::unsupported_sample_rate(44056)), 5},
        {"ADTS frame too large", adts_error_status(AdtsError::frame_too_large(8192)), 4},
        {"ADTS bad sync", adts_error_status(AdtsError::bad_sync()), 5},
        {"ADTS reserved index", adts_error_status(AdtsError::reserved_index(13)), 5},
        {"MP3 unsupported bitrate",
         mpeg_audio_error_status(MpegAudioError::unsupported_bitrate(320)), 5},
        {"MP3 unsupported sample rate",
         mpeg_audio_error_status(MpegAudioError::unsupported_sample_rate(44100)), 5},
        {"MP3 body length mismatch",
         mpeg_audio_error_status(MpegAudioError::body_length_mismatch(412, 413)), 4},
        {"MP3 bad header", mpeg_audio_error_status(MpegAudioError::bad_header()), 5},
        {"MP3 unsupported layer", mpeg_audio_error_status(MpegAudioError::unsupported_layer()), 5},
        {"Ogg bad capture pattern", ogg_error_status(OggError::bad_capture_pattern()), 5},
        {"Ogg unsupported version", ogg_error_status(OggError::unsupported_version(1)), 5},
        {"Ogg CRC mismatch", ogg_error_status(OggError::crc_mismatch(1, 2)), 5},
        {"Ogg continuation mismatch", ogg_error_status(OggError::continuation_mismatch(true)), 5},
        {"Ogg packet too large", ogg_error_status(OggError::packet_too_large(65025)), 5},
        {"WAV not RIFF", wav_error_status(WavError::not_riff()), 5},
        {"WAV missing fmt", wav_error_status(WavError::missing_fmt()), 5},
        {"WAV truncated fmt", wav_error_status(WavError::truncated_fmt()), 5},
        {"WAV unsupported format tag", wav_error_status(WavError::unsupported_format_tag(65534)),
         5},
        {"WAV data too large", wav_error_status(WavError::data_too_large()), 5},
    };
}

TEST(StatusTables, ContainerErrorsMapToContainerCodes) { expect_rows(container_rows()); }

// Covers the rows listed above, so a new container error is checked here as soon as it gets a row
// there.
TEST(StatusTables, NoContainerErrorAnswersTheUnusedCode6) {
    for (const Row& row : container_rows()) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(row.status, 6);
    }
}

TEST(StatusTables, DuplicateStreamIdIsAnInvalidTrackForMp4ButInvalidDataForWebM) {
    // One caller mistake, the same stream id twice, reads as 3 or 5 depending on the container, so
    // a caller can't test for a single code.
    EXPECT_EQ(isobmff_error_status(IsoBmffError::invalid_track()), 3);
    EXPECT_EQ(webm_mux_adapter_error_status(
                  WebMMuxAdapterError::mux(WebMMuxError::duplicate_track_number(1))),
              5);
}

// The order is part of the contract: the test below pairs each entry by position with two lists of
// expected codes. An error added here needs a number at the same position in both. Backend failure
// appears twice, without and with a native code, because the two can map differently.
std::vector<CaptureError> every_capture_error() {
    return {
        CaptureError::unsupported_configuration(),
        CaptureError::no_backend(),
        CaptureError::invalid_input(),
        CaptureError::backend_failure(),
        CaptureError::backend_failure_native(static_cast<std::int32_t>(0x887a0026u)),
        CaptureError::region_out_of_bounds(10, 20, 100, 50, 64, 64),
        CaptureError::session_closed(),
        CaptureError::access_denied(),
        CaptureError::device_lost(),
        CaptureError::timed_out(),
    };
}

TEST(StatusTables, CaptureErrorsMapToDeviceAndPipelineCodes) {
    const std::vector<CaptureError> errors = every_capture_error();
    const std::vector<std::int32_t> device = {3, 4, 5, 6, 6, 14, 7, 8, 9, 13};
    // Read the two lists as columns. Positions 3 and 4 are the two backend failures: the device
    // family answers 6 for both, but the pipeline family answers 6 without a native code and 11
    // with the one used here. Position 5, the region out of bounds, has its own device code 14 and
    // shares 11 in the pipeline family.
    const std::vector<std::int32_t> pipeline = {4, 3, 5, 6, 11, 11, 7, 6, 6, 11};
    // Must stop the test on a mismatch, since the loop indexes the expected codes by the position
    // of the error.
    ASSERT_EQ(errors.size(), device.size());
    for (std::size_t i = 0; i < errors.size(); ++i) {
        SCOPED_TRACE(errors[i].message());
        EXPECT_EQ(capture_error_status(errors[i]), device[i]);
        EXPECT_EQ(capture_error_pipeline_status(errors[i]), pipeline[i]);
    }
}

// A failed platform call through each family's classification: a removed or reset graphics device
// and an invalidated audio endpoint are the family's lost device, anything else its backend
// failure; the code and the step travel with the error, and every C status stays what a backend
// failure answered.
TEST(StatusTables, LostDevicesAreClassifiedPerFamilyAndKeepTheirStatus) {
    struct Case {
        const char* name;
        // Kept unsigned because these literals have the top bit set and don't fit in a signed
        // 32-bit value; the loop converts them to the signed form that the classifiers take and
        // native_code returns.
        std::uint32_t hr;
        DecodeError::Kind decode;
        EncodeError::Kind encode;
    };
    // The first three codes count as a lost device for both families, the audio endpoint's
    // included. The hung-device code lies between the removed and reset ones, 0x887A0006 between
    // 0005 and 0007, yet stays a backend failure, so the match has to be on exact codes and not on
    // a range.
    const Case cases[] = {
        {"DXGI_ERROR_DEVICE_REMOVED", 0x887A0005u, DecodeError::Kind::DeviceLost, EncodeError::Kind::DeviceLost},
        {"DXGI_ERROR_DEVICE_RESET", 0x887A0007u, DecodeError::Kind::DeviceLost, EncodeError::Kind::DeviceLost},
        {"AUDCLNT_E_DEVICE_INVALIDATED", 0x88890004u, DecodeError::Kind::DeviceLost, EncodeError::Kind::DeviceLost},
        {"DXGI_ERROR_DEVICE_HUNG", 0x887A0006u, DecodeError::Kind::BackendFailure, EncodeError::Kind::BackendFailure},
        {"E_FAIL", 0x80004005u, DecodeError::Kind::BackendFailure, EncodeError::Kind::BackendFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hr = static_cast<std::int32_t>(c.hr);
        // The classifier gets the raw result and the name of the call that failed, picks the kind
        // from the result, and keeps both for diagnosis.
        const DecodeError decode = decoder::call_failed(hr, "IMFTransform::ProcessInput");
        EXPECT_EQ(decode.kind(), c.decode);
        EXPECT_EQ(decode.native_code(), hr);
        EXPECT_EQ(decode.step(), "IMFTransform::ProcessInput");
        // The status is 13 for all five codes: a caller of the C interface can't tell a lost
        // decoder device from another backend failure by the number alone.
        EXPECT_EQ(decode_error_status(decode), 13);

        const EncodeError encode = encoder::call_failed(hr, "IMFTransform::ProcessOutput");
        EXPECT_EQ(encode.kind(), c.encode);
        EXPECT_EQ(encode.native_code(), hr);
        EXPECT_EQ(encode.step(), "IMFTransform::ProcessOutput");
        // The encoder follows the same rule with its own number, so lost device and backend
        // failure both answer 6.
        EXPECT_EQ(encode_error_status(encode), 6);

        // Capture's tables give each call's failure BackendFailure; a lost device keeps that kind
        // (device status 6, pipeline status 6) and carries its code.
        const CaptureError capture = device::call_failed(hr, "IAudioClient::Initialize");
        EXPECT_EQ(capture.kind(), CaptureError::Kind::BackendFailure);
        EXPECT_EQ(capture.native_code(), hr);
        EXPECT_EQ(capture.step(), "IAudioClient::Initialize");
        EXPECT_EQ(capture_error_status(capture), 6);
        EXPECT_EQ(capture_error_pipeline_status(capture), 6);
    }
}

TEST(StatusTables, ALostVulkanDeviceIsTheDecodersLostDeviceWithItsResultAndCall) {
    using decoder::vulkan::VulkanDecodeError;
    using tavrinel::vulkan::VulkanError;
    constexpr std::int32_t kDeviceLost = -4;       // VK_ERROR_DEVICE_LOST
    constexpr std::int32_t kOutOfDeviceMemory = -2;  // VK_ERROR_OUT_OF_DEVICE_MEMORY
    // The error passes through two layers: the Vulkan error holds the result and the call's name,
    // and the conversion turns them into the decoder's kind, native code and step. Result -4 gives
    // DeviceLost.
    const DecodeError lost = VulkanDecodeError::to_decode_error(VulkanError::call_failed("vkQueueSubmit2", kDeviceLost));
    EXPECT_EQ(lost.kind(), DecodeError::Kind::DeviceLost);
    EXPECT_EQ(lost.native_code(), kDeviceLost);
    EXPECT_EQ(lost.step(), "vkQueueSubmit2");
    EXPECT_EQ(decode_error_status(lost), 13);
    // The counterpart: result -2 takes the same path but ends as BackendFailure, which shows that
    // the conversion looks at the result and doesn't treat each failed Vulkan call as a lost
    // device.
    const DecodeError failed =
        VulkanDecodeError::to_decode_error(VulkanError::call_failed("vkAllocateMemory", kOutOfDeviceMemory));
    EXPECT_EQ(failed.kind(), DecodeError::Kind::BackendFailure);
    EXPECT_EQ(failed.native_code(), kOutOfDeviceMemory);
    EXPECT_EQ(failed.step(), "vkAllocateMemory");
}

TEST(StatusTables, TheSameCaptureFailureAnswersDifferentlyInTheTwoFamilies) {
    // Access denied has its own code, 8, in the device family, but in the pipeline family it
    // shares 6 with a plain backend failure.
    EXPECT_EQ(capture_error_status(CaptureError::access_denied()), 8);
    EXPECT_EQ(capture_error_pipeline_status(CaptureError::access_denied()), 6);
    // A timeout is 13 here and 11 in the pipeline family, where other failures share that number.
    // The 13 is also what the decode table answers for a backend failure, so codes must not be
    // compared across families.
    EXPECT_EQ(capture_error_status(CaptureError::timed_out()), 13);
    EXPECT_EQ(capture_error_pipeline_status(CaptureError::timed_out()), 11);
}

TEST(StatusTables, DecodeAndEncodeTablesPutSuccessFirst) {
    // The mapping accepts either a bare error or a whole Status. A default-built Status is success
    // and gives 0; one that holds an error gives the same code as the bare error, as the two
    // Closed decode rows show with 14. Both families agree on 3, 4 and 5, but a backend failure is
    // 13 for decode and 6 for encode, and Closed is 14 against 7. The cause -2147467259 is
    // 0x80004005 read as a signed number, and adding it changes neither answer.
    const std::vector<Row> rows = {
        {"decode success", decode_error_status(Status<DecodeError>{}), 0},
        {"decode Unsupported", decode_error_status(DecodeError::unsupported()), 4},
        {"decode NoBackend", decode_error_status(DecodeError::no_backend()), 3},
        {"decode InvalidInput", decode_error_status(DecodeError::invalid_input()), 5},
        {"decode BackendFailure", decode_error_status(DecodeError::backend_failure()), 13},
        {"decode Closed", decode_error_status(DecodeError::closed()), 14},
        // A lost device reads as the backend failure it was reported as before it had a kind.
        {"decode DeviceLost", decode_error_status(DecodeError::device_lost()), 13},
        // The native code and the step that failed travel with the error; the kind alone decides.
        {"decode BackendFailure with its cause",
         decode_error_status(DecodeError::backend_failure().with_cause(-2147467259, "ProcessOutput")), 13},
        {"decode outcome Closed",
         decode_error_status(Status<DecodeError>(Err(DecodeError::closed()))), 14},
        {"encode success", encode_error_status(Status<EncodeError>{}), 0},
        {"encode Unsupported", encode_error_status(EncodeError::unsupported()), 4},
        {"encode NoBackend", encode_error_status(EncodeError::no_backend()), 3},
        {"encode InvalidInput", encode_error_status(EncodeError::invalid_input()), 5},
        {"encode BackendFailure", encode_error_status(EncodeError::backend_failure()), 6},
        {"encode Closed", encode_error_status(EncodeError::closed()), 7},
        {"encode DeviceLost", encode_error_status(EncodeError::device_lost()), 6},
        {"encode BackendFailure with its cause",
         encode_error_status(EncodeError::backend_failure().with_cause(-2147467259, "ProcessInput")), 6},
        {"encode outcome NoBackend",
         encode_error_status(Status<EncodeError>(Err(EncodeError::no_backend()))), 3},
    };
    expect_rows(rows);
}

TEST(StatusTables, OpusErrorsGoThroughTheDecodeTable) {
    // Opus has no codes of its own. A failure inside libopus becomes the decoder's backend
    // failure, 13, and the library's own -4 isn't passed on as a status. Wrong formats, frame
    // sizes and durations all count as invalid input, 5, and Closed is 14 as for other decoders.
    const std::vector<Row> rows = {
        {"Libopus", opus_error_status(OpusError::libopus(-4, "corrupted stream")), 13},
        {"UnsupportedSampleFormat", opus_error_status(OpusError::unsupported_sample_format()), 5},
        {"FormatMismatch", opus_error_status(OpusError::format_mismatch()), 5},
        {"FrameSizeMismatch", opus_error_status(OpusError::frame_size_mismatch(960, 7680, 100)), 5},
        {"InvalidFrameDuration", opus_error_status(OpusError::invalid_frame_duration(1, 7, 48000)),
         5},
        {"Closed", opus_error_status(OpusError::closed()), 14},
    };
    expect_rows(rows);
}

TEST(StatusTables, EncodeSessionErrorsMapToPipelineCodes) {
    // Wraps a writer's error in the layers it has when it comes out of a session: MP4 adapter,
    // container muxer, then session. The mapping has to look through all of them to tell the three
    // MP4 refusals apart.
    auto mp4 = [](IsoBmffError e) {
        return EncodeSessionError::mux(ContainerMuxError::mp4(Mp4MuxAdapterError::mux(e)));
    };
    // Encoder errors keep the numbers of the encode table. MP4 muxing gets codes of its own: 8 for
    // a track, 9 for a sample, 10 for data. A codec without a sample entry joins InvalidTrack at
    // 8, although the container family separates them as 9 and 3. What has no code of its own
    // here, namely WebM muxing, filters, audio processing and a missing audio track, shares 11.
    const std::vector<Row> rows = {
        {"Encoder Unsupported",
         encode_session_error_code(EncodeSessionError::encoder(EncodeError::unsupported())), 4},
        {"Encoder NoBackend",
         encode_session_error_code(EncodeSessionError::encoder(EncodeError::no_backend())), 3},
        {"Encoder InvalidInput",
         encode_session_error_code(EncodeSessionError::encoder(EncodeError::invalid_input())), 5},
        {"Encoder BackendFailure",
         encode_session_error_code(EncodeSessionError::encoder(EncodeError::backend_failure())), 6},
        {"Encoder Closed",
         encode_session_error_code(EncodeSessionError::encoder(EncodeError::closed())), 7},
        {"Encoder DeviceLost",
         encode_session_error_code(EncodeSessionError::encoder(EncodeError::device_lost())), 6},
        {"Mux MP4 InvalidTrack", encode_session_error_code(mp4(IsoBmffError::invalid_track())), 8},
        {"Mux MP4 InvalidSample", encode_session_error_code(mp4(IsoBmffError::invalid_sample())), 9},
        {"Mux MP4 InvalidData", encode_session_error_code(mp4(IsoBmffError::invalid_data())), 10},
        {"Mux MP4 NoSampleEntry",
         encode_session_error_code(EncodeSessionError::mux(
             ContainerMuxError::mp4(Mp4MuxAdapterError::no_sample_entry(Codec::Mp3)))),
         8},
        {"Mux WebM",
         encode_session_error_code(EncodeSessionError::mux(
             ContainerMuxError::webm(WebMMuxAdapterError::unregistered_stream(1)))),
         11},
        {"Filter", encode_session_error_code(EncodeSessionError::filter(FrameFilterError::failed())),
         11},
        {"AudioProcessing",
         encode_session_error_code(
             EncodeSessionError::audio_processing(ApmError::backend_faulted())),
         11},
        {"NoAudioTrack", encode_session_error_code(EncodeSessionError::no_audio_track()), 11},
    };
    expect_rows(rows);
}

TEST(StatusTables, WriterSampleRefusalIs9InASessionAnd4InTheContainerFamily) {
    // In the container family 9 means a codec without a sample entry, so reading a session's 9
    // with the container table would blame the codec for a bad sample.
    EXPECT_EQ(encode_session_error_code(EncodeSessionError::mux(
                  ContainerMuxError::mp4(Mp4MuxAdapterError::mux(IsoBmffError::invalid_sample())))),
              9);
    EXPECT_EQ(isobmff_error_status(IsoBmffError::invalid_sample()), 4);
}

// A kind no factory makes: the error's first byte, its kind, set past its last kind.
template <class Error>
Error outside_its_kinds(std::uint8_t value) {
    // Writing over the object's bytes is defined only for a trivially copyable type, and standard
    // layout puts the first member at offset 0. The helper therefore depends on the kind staying
    // the first member of each error it is used with; if another field moved ahead of it, the byte
    // would land there and the kind would keep its default.
    static_assert(std::is_trivially_copyable_v<Error> && std::is_standard_layout_v<Error>);
    Error error{};
    // Copies a single byte, so the other fields keep the values they were given by the empty
    // initializer.
    std::memcpy(static_cast<void*>(&error), &value, 1);
    return error;
}

// The mappings must throw for a kind they don't know, not return some number that a caller would
// take for a real status. MP4 has three kinds in the tables above, so 3 is the first value past
// them; decode and encode have six each, so 6 is. Appending a kind to one of these errors would
// make its number here valid, and it would have to be raised.
TEST(StatusTables, AKindOutsideItsTableIsAFault) {
    EXPECT_THROW((void)isobmff_error_status(outside_its_kinds<IsoBmffError>(3)), Fault);
    EXPECT_THROW((void)decode_error_status(outside_its_kinds<DecodeError>(6)), Fault);
    EXPECT_THROW((void)encode_error_status(outside_its_kinds<EncodeError>(6)), Fault);
    EXPECT_THROW((void)capture_error_status(outside_its_kinds<CaptureError>(10)), Fault);
}

}  // namespace
}  // namespace tavrinel::ffi
