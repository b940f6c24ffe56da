#include "encoder/quicksync/quicksync_encoder.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "encoder/default_stream_info.hpp"
#include "encoder/encoded_packet_queue.hpp"
#include "encoder/gpu_interop/nv12_upload.hpp"
#include "encoder/quicksync/onevpl_library.hpp"
#include "encoder/time_base_frame_rate.hpp"
#include "core/fault.hpp"
#include "core/wide.hpp"

namespace tavrinel::encoder::quicksync {

namespace {

constexpr std::uint32_t kMaxSide = 65535;
constexpr int kBusyAttempts = 51;  // 50 waits of 2 ms
constexpr std::chrono::milliseconds kBusyWait{2};
constexpr std::uint32_t kSyncWaitMs = 60'000;
constexpr std::uint64_t kClock = 90'000;  // oneVPL time stamps: a 90 kHz clock

std::uint32_t align16(std::uint32_t value) { return (value + 15u) & ~15u; }

std::optional<std::pair<mfxU32, mfxU16>> codec_ids(Codec codec) {
    switch (codec) {
        case Codec::H264: return std::pair<mfxU32, mfxU16>{MFX_CODEC_AVC, MFX_PROFILE_AVC_BASELINE};
        case Codec::Hevc: return std::pair<mfxU32, mfxU16>{MFX_CODEC_HEVC, MFX_PROFILE_HEVC_MAIN};
        case Codec::Av1: return std::pair<mfxU32, mfxU16>{MFX_CODEC_AV1, MFX_PROFILE_AV1_MAIN};
        default: return std::nullopt;
    }
}

mfxVideoParam encode_params(const VideoEncodeConfig& config, std::pair<mfxU32, mfxU16> codec) {
    mfxVideoParam p{};
    p.AsyncDepth = 1;
    p.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    mfxFrameInfo& f = p.mfx.FrameInfo;
    f.FourCC = MFX_FOURCC_NV12;
    f.Width = static_cast<mfxU16>(std::min(align16(config.width), kMaxSide));
    f.Height = static_cast<mfxU16>(std::min(align16(config.height), kMaxSide));
    f.CropW = static_cast<mfxU16>(config.width);
    f.CropH = static_cast<mfxU16>(config.height);
    const FrameRate rate = frame_rate_of_time_base(config.time_base_num, config.time_base_den);
    f.FrameRateExtN = rate.numerator;
    f.FrameRateExtD = rate.denominator;
    f.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    f.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    p.mfx.CodecId = codec.first;
    p.mfx.CodecProfile = codec.second;
    p.mfx.CodecLevel = 41;
    p.mfx.TargetUsage = 4;
    p.mfx.GopPicSize = 30;
    p.mfx.GopRefDist = 1;
    p.mfx.NumRefFrame = 1;
    // For HEVC IdrInterval counts I pictures and 0 would make only the first one an IDR; 1 makes
    // every I picture an IDR, as 0 does for H.264 and AV1.
    p.mfx.IdrInterval = codec.first == MFX_CODEC_HEVC ? 1 : 0;
    if (config.bitrate > 0) {
        const std::uint32_t kbps = config.bitrate >= 65'536'000u ? 65535u : std::max<std::uint32_t>(config.bitrate / 1000, 1);
        p.mfx.RateControlMethod = MFX_RATECONTROL_CBR;
        p.mfx.TargetKbps = p.mfx.MaxKbps = static_cast<mfxU16>(kbps);
        // The rate is in kilobits per second, the buffer sizes in kilobytes: one second of data
        // before the first picture leaves, two seconds of buffer.
        p.mfx.InitialDelayInKB = static_cast<mfxU16>((kbps + 7) / 8);
        p.mfx.BufferSizeInKB = static_cast<mfxU16>((kbps + 3) / 4);
    } else {
        p.mfx.RateControlMethod = MFX_RATECONTROL_CQP;
        p.mfx.QPI = 26;
        p.mfx.QPP = 28;
        p.mfx.QPB = 30;
        p.mfx.BufferSizeInKB = 0;
    }
    return p;
}

// The loader's error with its cause: the failing call and its mfxStatus, the entry point missing,
// or the last load's system code (none on Linux, whose dlopen has no code).
EncodeError onevpl_failed(const OneVplError& error) {
    switch (error.kind()) {
        case OneVplError::Kind::NotFound:
            if (error.system_code() == 0) return EncodeError::backend_failure().at("LoadLibraryExW");
            return EncodeError::backend_failure().with_cause(static_cast<std::int32_t>(error.system_code()), "LoadLibraryExW");
        case OneVplError::Kind::MissingEntry: return EncodeError::backend_failure().at(error.call());
        case OneVplError::Kind::CallFailed: return EncodeError::backend_failure().with_cause(error.status(), error.call());
    }
    raise_fault("OneVplError kind outside its values");
}

}  // namespace

struct QuickSyncEncoder::State {
    explicit State(platform::Clock& c, OneVplLibrary lib) : clock(c), runtime(std::move(lib)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (encoder_open) (void)runtime.encode_close();
    }

    enum class Step { Produced, Nothing };

    platform::Clock& clock;
    std::vector<std::uint8_t> bitstream_buffer;
    EncodedPacketQueue packets;
    StreamInfo stream;
    // One input surface and its pixels; the runtime holds it (Data.Locked) until it has encoded
    // the picture, so it stays put and unchanged until then.
    struct Surface {
        std::vector<std::uint8_t> pixels;
        mfxFrameSurface1 surface{};
    };
    std::deque<Surface> surfaces;  // stable addresses: the runtime keeps pointers to them
    // The runtime's time stamp of each frame it took, with the frame's own pts, in order: the
    // packets carry the pts exactly, not as it comes back through the 90 kHz clock.
    std::deque<std::pair<mfxU64, std::int64_t>> stamps;

    OneVplLibrary runtime;  // closes the session and frees the runtime after the encoder's close
    bool encoder_open = false;
    mfxBitstream bitstream{};
    mfxFrameInfo frame_info{};
    std::uint64_t time_base_num = 1;
    std::uint32_t time_base_den = 1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pitch = 0;
    std::uint32_t aligned_height = 0;
    bool finished = false;
    bool drained = false;  // the drain ran to its end
    // The sync point of a picture not yet collected (its wait failed), and a collected picture
    // whose packet was lost: the next encode or finish answers them before anything else.
    std::optional<mfxSyncPoint> unsynced;
    std::optional<EncodeError> unreported;

    Surface& free_surface(std::size_t size);
    std::int64_t packet_pts(mfxU64 stamp);
    Result<Step, EncodeError> submit(mfxFrameSurface1* input, std::optional<std::int64_t> pts = std::nullopt);
    Status<EncodeError> collect();
    Status<EncodeError> earlier_pictures();
};

Result<QuickSyncEncoder, EncodeError> QuickSyncEncoder::open(const VideoEncodeConfig& config, platform::Clock& clock) {
    const auto codec = codec_ids(config.codec);
    if (!codec || config.cpu_upload == 0 || config.input_format != PixelFormat::Nv12) return Err(EncodeError::unsupported());
    if (config.width == 0 || config.width % 2 != 0 || config.height == 0 || config.width > kMaxSide ||
        config.height > kMaxSide || config.time_base_den == 0 || config.height % 2 != 0) {
        return Err(EncodeError::invalid_input());
    }
    auto loaded = OneVplLibrary::open_session(MFX_IMPL_HARDWARE_ANY);
    if (!loaded.ok()) return Err(onevpl_failed(loaded.error()));
    auto state = std::make_unique<State>(clock, std::move(loaded).value());
    mfxVideoParam params = encode_params(config, *codec);
    if (auto query = state->runtime.encode_query(params); !query.ok()) {
        return Err(EncodeError::unsupported().with_cause(query.error().status(), "MFXVideoENCODE_Query"));
    }
    if (auto init = state->runtime.encode_init(params); !init.ok()) {
        return Err(EncodeError::backend_failure().with_cause(init.error().status(), "MFXVideoENCODE_Init"));
    }
    state->encoder_open = true;
    // Surfaces describe the frame as Init took it, the runtime's corrections included: a runtime
    // refuses a surface smaller than that (vpl-gpu-rt, CheckEncodeFrameParam of each encoder).
    state->frame_info = params.mfx.FrameInfo;
    auto working = state->runtime.encode_video_param();
    if (!working.ok()) {
        return Err(EncodeError::backend_failure().with_cause(working.error().status(), "MFXVideoENCODE_GetVideoParam"));
    }
    // The runtime refuses a bitstream smaller than the size it settled on at Init.
    const std::uint64_t runtime_bytes = std::uint64_t{working.value().mfx.BufferSizeInKB} *
                                        std::max<mfxU16>(working.value().mfx.BRCParamMultiplier, 1) * 1000;

    state->width = config.width;
    state->height = config.height;
    // The surface holds the frame at the size Init took, which the runtime may have raised.
    state->pitch = std::max<std::uint32_t>(align16(config.width), params.mfx.FrameInfo.Width);
    state->aligned_height = std::max<std::uint32_t>(align16(config.height), params.mfx.FrameInfo.Height);
    const std::size_t surface_size = std::size_t{state->pitch} * state->aligned_height * 3 / 2;
    state->free_surface(surface_size);
    const std::uint64_t rate_bytes = config.bitrate > 0 ? 2000ull * std::max<std::uint64_t>(config.bitrate / 1000, 1) : 0;
    const std::uint64_t buffer_size = std::max<std::uint64_t>({surface_size, rate_bytes, 65'536, runtime_bytes});
    state->bitstream_buffer.assign(static_cast<std::size_t>(buffer_size), 0);
    state->bitstream.Data = state->bitstream_buffer.data();
    state->bitstream.MaxLength = static_cast<mfxU32>(std::min<std::uint64_t>(buffer_size, 0xFFFFFFFFu));
    state->time_base_num = config.time_base_num;
    state->time_base_den = config.time_base_den;
    state->stream = configured_video_stream_info(config);
    return QuickSyncEncoder(std::move(state));
}

QuickSyncEncoder::QuickSyncEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
QuickSyncEncoder::QuickSyncEncoder(QuickSyncEncoder&&) noexcept = default;
QuickSyncEncoder& QuickSyncEncoder::operator=(QuickSyncEncoder&&) noexcept = default;
QuickSyncEncoder::~QuickSyncEncoder() = default;

QuickSyncEncoder::State::Surface& QuickSyncEncoder::State::free_surface(std::size_t size) {
    for (Surface& slot : surfaces) {
        if (slot.surface.Data.Locked == 0) return slot;
    }
    Surface& added = surfaces.emplace_back();
    added.pixels.assign(size, 0);
    return added;
}

std::int64_t QuickSyncEncoder::State::packet_pts(mfxU64 stamp) {
    // Frames come back in the order they went in, so those before the match never will.
    for (auto it = stamps.begin(); it != stamps.end(); ++it) {
        if (it->first != stamp) continue;
        const std::int64_t pts = it->second;
        stamps.erase(stamps.begin(), it + 1);
        return pts;
    }
    // A time stamp the runtime made itself: converted back from the 90 kHz clock.
    const UInt128 scaled = static_cast<UInt128>(stamp) * time_base_den /
                           (static_cast<UInt128>(std::max<std::uint64_t>(time_base_num, 1)) * kClock);
    return scaled >= (static_cast<UInt128>(1) << 63) ? 0 : static_cast<std::int64_t>(scaled);
}

// One EncodeFrameAsync (a frame, or a drain step without one). A failure means the runtime took
// nothing; Produced leaves a sync point to collect.
Result<QuickSyncEncoder::State::Step, EncodeError> QuickSyncEncoder::State::submit(mfxFrameSurface1* input,
                                                                                   std::optional<std::int64_t> pts) {
    mfxStatus status = MFX_ERR_NONE;
    mfxSyncPoint sync = nullptr;
    for (int attempt = 1;; ++attempt) {
        bitstream.DataOffset = 0;
        bitstream.DataLength = 0;
        std::tie(status, sync) = runtime.encode_frame_async(input, bitstream);
        if (status != MFX_WRN_DEVICE_BUSY) break;
        if (attempt == kBusyAttempts) {
            return Err(EncodeError::backend_failure().with_cause(status, "MFXVideoENCODE_EncodeFrameAsync"));
        }
        clock.sleep_for(kBusyWait);
    }
    // A frame the runtime took, whether or not it answers a picture for it yet.
    if (pts && (status >= 0 || status == MFX_ERR_MORE_DATA)) stamps.emplace_back(input->Data.TimeStamp, *pts);
    // A warning with a sync point still brings a picture, written into the bitstream.
    if (status == MFX_ERR_MORE_DATA || (status > 0 && sync == nullptr)) return Step::Nothing;
    if (status < 0) return Err(EncodeError::backend_failure().with_cause(status, "MFXVideoENCODE_EncodeFrameAsync"));
    unsynced = sync;
    return Step::Produced;
}

// The picture of the sync point left by submit, into the queue. A failed wait keeps the sync point
// to be waited for again (the bitstream stays the picture's until then).
Status<EncodeError> QuickSyncEncoder::State::collect() {
    if (!unsynced) return {};
    if (auto synced = runtime.sync_operation(*unsynced, kSyncWaitMs); !synced.ok()) {
        return Err(EncodeError::backend_failure().with_cause(synced.error().status(), "MFXVideoCORE_SyncOperation"));
    }
    unsynced.reset();
    if (bitstream.DataLength == 0) return {};
    // A runtime answering more than its buffer holds would have the copy read past it.
    if (std::uint64_t{bitstream.DataOffset} + bitstream.DataLength > bitstream_buffer.size()) {
        return Err(EncodeError::backend_failure().at("MFXVideoCORE_SyncOperation"));
    }
    MediaPacket packet;
    packet.payload = Bytes::copy_of(std::span(bitstream_buffer).subspan(bitstream.DataOffset, bitstream.DataLength));
    packet.pts = packet_pts(bitstream.TimeStamp);
    packet.dts = packet.pts;
    packet.duration = 0;
    packet.stream_id = 0;
    packet.keyframe = (bitstream.FrameType & MFX_FRAMETYPE_IDR) != 0;
    packets.push(std::move(packet));
    bitstream.DataOffset = 0;
    bitstream.DataLength = 0;
    return {};
}

// Before a call takes its own frame (or drains): the picture an earlier frame left is waited for
// again, and a failure that stands is this call's answer.
Status<EncodeError> QuickSyncEncoder::State::earlier_pictures() {
    if (auto collected = collect(); !collected.ok()) return collected;
    if (unreported) return Err(*std::exchange(unreported, std::nullopt));
    return {};
}

Status<EncodeError> QuickSyncEncoder::encode(const VideoFrame& frame) {
    State& s = *state_;
    if (s.finished) return Err(EncodeError::closed());
    const Bytes* bytes = frame.bytes();
    if (bytes == nullptr) return Err(EncodeError::unsupported());
    const std::uint64_t pixels = std::uint64_t{s.width} * s.height;
    if (frame.width != s.width || frame.height != s.height || bytes->size() < pixels + pixels / 2) {
        return Err(EncodeError::invalid_input());
    }
    if (auto earlier = s.earlier_pictures(); !earlier.ok()) return earlier;
    const std::size_t chroma_offset = std::size_t{s.pitch} * s.aligned_height;
    State::Surface& slot = s.free_surface(chroma_offset * 3 / 2);
    gpu_interop::copy_nv12_to_pitched(bytes->data(), s.width, s.height, slot.pixels.data(), s.pitch, chroma_offset);
    mfxFrameSurface1& surface = slot.surface;
    surface = mfxFrameSurface1{};
    surface.Info = s.frame_info;
    surface.Data.Y = slot.pixels.data();
    surface.Data.UV = slot.pixels.data() + chroma_offset;
    surface.Data.PitchLow = static_cast<mfxU16>(std::min<std::uint32_t>(s.pitch, 65535));
    surface.Data.PitchHigh = 0;
    const Int128 stamp = static_cast<Int128>(frame.pts) * static_cast<Int128>(s.time_base_num) * kClock /
                           std::max<std::uint32_t>(s.time_base_den, 1);
    surface.Data.TimeStamp =
        stamp < 0 || stamp > static_cast<Int128>(std::numeric_limits<std::uint64_t>::max()) ? 0 : static_cast<mfxU64>(stamp);
    auto step = s.submit(&surface, frame.pts);
    if (!step.ok()) return Err(step.error());
    // The frame is taken: a picture that cannot be collected now is answered by the next call.
    if (auto collected = s.collect(); !collected.ok() && !s.unsynced) s.unreported = collected.error();
    return {};
}

Result<std::optional<MediaPacket>, EncodeError> QuickSyncEncoder::poll_packet() { return state_->packets.pop(); }

const StreamInfo& QuickSyncEncoder::stream_info() const { return state_ ? state_->stream : default_video_stream_info(); }

// What earlier frames left, then the drain until the runtime has nothing more; a failure is
// answered, and the next finish goes on from there.
Status<EncodeError> QuickSyncEncoder::finish() {
    State& s = *state_;
    s.finished = true;
    if (auto earlier = s.earlier_pictures(); !earlier.ok()) return earlier;
    while (!s.drained) {
        const std::size_t queued = s.packets.size();
        auto step = s.submit(nullptr);
        if (!step.ok()) return Err(step.error());
        if (auto collected = s.collect(); !collected.ok()) return collected;
        // A sync answer that carried no data ends the drain: counting it as a packet would keep
        // a runtime that keeps answering so in the loop for ever.
        s.drained = step.value() == State::Step::Nothing || s.packets.size() == queued;
    }
    return {};
}

}  // namespace tavrinel::encoder::quicksync
