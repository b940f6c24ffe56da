#pragma once
// The generic demuxer: the MP4 (plain or fragmented, with Common Encryption) or WebM reader
// behind the one push-reader shape. The format is fixed at construction; the input is never
// sniffed. Malformed input is the reader's business: what it cannot use yields no streams or
// packets, and its errors are passed on as they are.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "container/generic/container_demux_error.hpp"
#include "container/isobmff/reader/isobmff_demuxer.hpp"
#include "container/webm/webm_demuxer.hpp"
#include "core/media_packet.hpp"
#include "core/push_reader.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"

namespace tavrinel::container::generic {

enum class ContainerFormat : std::uint8_t { Mp4, WebM };

class ContainerDemuxer {
public:
    using Error = ContainerDemuxError;

    explicit ContainerDemuxer(ContainerFormat format);

    ContainerFormat format() const;

    Status<Error> push_bytes(std::span<const std::uint8_t> data);
    Result<std::optional<MediaPacket>, Error> poll_packet();
    // In the reader's track order; empty until the reader knows a track.
    const std::vector<StreamInfo>& streams() const;
    bool stopped() const;

    // MP4 only: the one key for every protected track, used for samples whose bytes arrive in
    // later pushes; a key no sample can use any more is wiped. False on a WebM demuxer, which
    // then changes nothing.
    bool set_decryption_key(std::span<const std::uint8_t, 16> key);
    bool clear_decryption_key();

private:
    std::variant<isobmff::IsoBmffDemuxer, webm::WebMDemuxer> reader_;
};

static_assert(PushReader<ContainerDemuxer>);

}  // namespace tavrinel::container::generic
