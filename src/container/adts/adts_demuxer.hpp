#pragma once
// ADTS bytes to bare AAC frames, one packet each. ADTS carries no times, so packets count
// samples (1024 a frame) in the time base 1/sample rate. A frame must begin at the first unread
// byte: there is no search for a sync word. Bytes that are not a frame are reported once by
// poll_packet and stop the reader for good: what it held is dropped, and so is every later push.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/adts/adts_error.hpp"
#include "core/media_packet.hpp"
#include "core/push_buffer.hpp"
#include "core/push_reader.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"

namespace tavrinel::container::adts {

class AdtsDemuxer {
public:
    using Error = AdtsError;

    // Unread input held at most, far above one frame (8191 bytes). A host that pushes more
    // without polling is refused rather than let the buffer grow without end.
    static constexpr std::size_t kMaxUnreadBytes = std::size_t{64} << 20;
    static constexpr std::uint32_t kStreamId = 0;
    static constexpr std::int64_t kSamplesPerFrame = 1024;

    // Appends to the unread input; refused, appending nothing, past kMaxUnreadBytes.
    Status<AdtsError> push_bytes(std::span<const std::uint8_t> bytes);

    // The frame at the front as a packet (its payload without the header and CRC), none while
    // more bytes are needed (or once stopped), or the error at the front, after which the reader
    // is stopped.
    Result<std::optional<MediaPacket>, AdtsError> poll_packet();

    // The one stream, once the first frame was read; its codec configuration is the
    // AudioSpecificConfig of that frame's profile, sampling frequency and channel configuration.
    const std::vector<StreamInfo>& streams() const { return streams_; }
    bool stopped() const { return input_.released(); }

private:
    Result<std::optional<MediaPacket>, AdtsError> read_frame();
    void describe(std::span<const std::uint8_t> header, std::uint32_t sample_rate,
                  std::uint16_t channels);

    PushBuffer input_{kMaxUnreadBytes};
    std::vector<StreamInfo> streams_;
    std::int64_t samples_ = 0;  // before the next frame; held at the limit, never wrapped
};

static_assert(PushReader<AdtsDemuxer>);

}  // namespace tavrinel::container::adts
