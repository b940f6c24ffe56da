#pragma once
// ADTS bytes to bare AAC frames, one packet each. ADTS carries no times, so packets count
// samples (1024 a frame) in the time base 1/sample rate. A frame must begin at the first unread
// byte: there is no search for a sync word, and bytes that are not a frame stop the packet flow
// for good.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/adts/adts_error.hpp"
#include "core/bytes.hpp"
#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"

namespace tavrinel::container::adts {

struct AdtsHeaderFields {
    std::uint32_t sample_rate = 0;
    std::uint8_t channel_configuration = 0;
    std::uint8_t profile = 0;

    friend bool operator==(const AdtsHeaderFields&, const AdtsHeaderFields&) = default;
};

struct AdtsFrame {
    AdtsHeaderFields header;
    Bytes payload;  // without the header and its CRC
};

class AdtsDemuxer {
public:
    // Unread input held at most, far above one frame (8191 bytes). A host that pushes more
    // without polling is refused rather than let the buffer grow without end.
    static constexpr std::size_t kMaxUnreadBytes = std::size_t{64} << 20;
    static constexpr std::uint32_t kStreamId = 0;
    static constexpr std::int64_t kSamplesPerFrame = 1024;

    // Appends to the unread input; refused, appending nothing, past kMaxUnreadBytes.
    Status<AdtsError> push_bytes(std::span<const std::uint8_t> bytes);

    // The frame at the front, none while more bytes are needed, or the error at the front (its
    // bytes stay).
    Result<std::optional<AdtsFrame>, AdtsError> poll_frame();

    // The next frame as a packet; none when more bytes are needed or the flow has stopped.
    std::optional<MediaPacket> poll_packet();

    // The one stream, once the first frame was read.
    const std::vector<StreamInfo>& streams() const { return streams_; }
    // The fields of the last frame read.
    const std::optional<AdtsHeaderFields>& last_header() const { return last_header_; }

private:
    std::span<const std::uint8_t> unread() const;
    void consume(std::size_t count);

    std::vector<std::uint8_t> input_;
    std::size_t head_ = 0;  // input_ before head_ is consumed
    std::optional<AdtsHeaderFields> last_header_;
    std::vector<StreamInfo> streams_;
    std::uint64_t samples_ = 0;
};

}  // namespace tavrinel::container::adts
