#pragma once
// Stand-ins for the encode session tests: a scripted video encoder (one fixed packet a frame, any
// call made to fail or to fault), a scripted capture source and a tagging frame filter. They
// implement the library's own interfaces, so they run on both builds.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/fault.hpp"
#include "device/video_capture_source.hpp"
#include "encoder/video_encoder.hpp"
#include "session/frame_filter.hpp"

namespace tavrinel::encoder::testing {

// What a scripted encoder was given; shared so the test keeps it after the session takes the
// encoder over.
struct EncoderLog {
    std::vector<VideoFrame> frames;
    int finishes = 0;
    bool dropped = false;
    // Where the teardowns of the session's parts are written down, in order.
    std::shared_ptr<std::vector<std::string>> teardown = std::make_shared<std::vector<std::string>>();
};

class ScriptedVideoEncoder final : public VideoEncoder {
public:
    explicit ScriptedVideoEncoder(std::shared_ptr<EncoderLog> log, StreamInfo info = h264_info())
        : log_(std::move(log)), info_(std::move(info)) {}
    ~ScriptedVideoEncoder() override {
        log_->dropped = true;
        log_->teardown->push_back("video encoder");
    }

    static StreamInfo h264_info() {
        StreamInfo info;
        info.codec = Codec::H264;
        info.time_base = TimeBase{1, 30};
        info.width = 64;
        info.height = 48;
        return info;
    }

    const StreamInfo& stream_info() const override { return info_; }
    Status<EncodeError> encode(const VideoFrame& frame) override {
        if (fault_on_encode) raise_fault("scripted encoder fault");
        if (frame.gpu() != nullptr && refuse_gpu) return Err(EncodeError::unsupported());
        if (frame.bytes() != nullptr && refuse_memory) return Err(EncodeError::unsupported());
        if (encode_error) return Err(*encode_error);
        log_->frames.push_back(frame);
        MediaPacket packet;
        packet.payload = payload;
        packet.pts = frame.pts;
        packet.dts = frame.pts;
        packet.duration = 1;
        packet.keyframe = log_->frames.size() == 1;
        packet.stream_id = 77;  // the session names its own track
        ready_.push_back(packet);
        if (config_after_first && log_->frames.size() == 1) info_.codec_config = *config_after_first;
        return {};
    }
    Result<std::optional<MediaPacket>, EncodeError> poll_packet() override {
        if (poll_error) return Err(*poll_error);
        if (ready_.empty()) return std::optional<MediaPacket>();
        MediaPacket packet = std::move(ready_.front());
        ready_.pop_front();
        return std::optional<MediaPacket>(std::move(packet));
    }
    Status<EncodeError> finish() override {
        ++log_->finishes;
        if (finish_error) return Err(*finish_error);
        return {};
    }
    // Queues a packet as the encoder's own output, as if held back from an earlier frame.
    void queue(MediaPacket packet) { ready_.push_back(std::move(packet)); }

    Bytes payload = Bytes::copy_of(std::vector<std::uint8_t>{0, 0, 0, 2, 0x09, 0xF0});
    bool refuse_gpu = false;
    bool refuse_memory = false;
    bool fault_on_encode = false;
    std::optional<EncodeError> encode_error;
    std::optional<EncodeError> poll_error;
    std::optional<EncodeError> finish_error;
    std::optional<Bytes> config_after_first;

private:
    std::shared_ptr<EncoderLog> log_;
    StreamInfo info_;
    std::deque<MediaPacket> ready_;
};

// One poll's script: a frame, nothing, an error, or a fault.
struct ScriptedPoll {
    enum class Kind { Frame, Nothing, Error, Fault };
    Kind kind = Kind::Nothing;
    VideoFrame frame;
    device::CaptureError error;
};

struct CaptureLog {
    int polls = 0;
    int releases = 0;
};

class ScriptedCapture final : public device::VideoCaptureSource {
public:
    explicit ScriptedCapture(std::shared_ptr<CaptureLog> log) : log_(std::move(log)) {}

    const StreamInfo& geometry() const override { return info_; }
    Result<std::optional<VideoFrame>, device::CaptureError> poll_frame() override {
        ++log_->polls;
        if (polls.empty()) return std::optional<VideoFrame>();
        ScriptedPoll next = std::move(polls.front());
        polls.pop_front();
        switch (next.kind) {
            case ScriptedPoll::Kind::Frame: return std::optional<VideoFrame>(std::move(next.frame));
            case ScriptedPoll::Kind::Nothing: return std::optional<VideoFrame>();
            case ScriptedPoll::Kind::Error: return Err(next.error);
            case ScriptedPoll::Kind::Fault: raise_fault("scripted capture fault");
        }
        return std::optional<VideoFrame>();
    }
    Status<device::CaptureError> release_frame() override {
        ++log_->releases;
        if (release_fault) raise_fault("scripted release fault");
        if (release_error) return Err(*release_error);
        return {};
    }
    Status<device::CaptureError> close() override { return {}; }

    std::deque<ScriptedPoll> polls;
    std::optional<device::CaptureError> release_error;
    bool release_fault = false;

private:
    std::shared_ptr<CaptureLog> log_;
    StreamInfo info_;
};

// Appends its tag to the frame's bytes (a new buffer), or fails.
class TaggingFilter final : public session::FrameFilter {
public:
    explicit TaggingFilter(std::uint8_t tag, bool fails = false,
                           std::shared_ptr<std::vector<std::string>> teardown = nullptr)
        : tag_(tag), fails_(fails), teardown_(std::move(teardown)) {}
    ~TaggingFilter() override {
        if (teardown_) teardown_->push_back("filter");
    }
    Result<VideoFrame, session::FrameFilterError> apply(VideoFrame frame) override {
        if (fails_) return Err(session::FrameFilterError::failed());
        std::vector<std::uint8_t> bytes(frame.bytes()->span().begin(), frame.bytes()->span().end());
        bytes.push_back(tag_);
        frame.storage = Bytes::adopt(std::move(bytes));
        return frame;
    }

private:
    std::uint8_t tag_;
    bool fails_;
    std::shared_ptr<std::vector<std::string>> teardown_;
};

inline VideoFrame memory_frame(std::int64_t pts, std::vector<std::uint8_t> bytes = {1, 2, 3}) {
    VideoFrame frame;
    frame.pts = pts;
    frame.duration = 1;
    frame.width = 64;
    frame.height = 48;
    frame.storage = Bytes::adopt(std::move(bytes));
    return frame;
}

}  // namespace tavrinel::encoder::testing
