// The generic demuxer exports: MP4 or WebM behind one handle. Create, push, poll, the stream
// descriptions, the MP4 content key and close; what they hand out is freed with the other free
// functions.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "container/generic/container_demuxer.hpp"
#include "ffi/demuxer_handle.hpp"
#include "ffi/family.hpp"
#include "ffi/guard.hpp"
#include "ffi/reader_exports.hpp"
#include "tavrinel/tavrinel.h"

using namespace tavrinel;
using namespace tavrinel::ffi;
namespace generic = tavrinel::container::generic;

namespace {

using Family = ContainerFamily;

constexpr std::size_t kKeyLength = 16;

std::unique_ptr<TavrinelDemuxer> make(generic::ContainerFormat format) {
    return std::make_unique<TavrinelDemuxer>(format);
}

}  // namespace

extern "C" {

TAVRINEL_API TavrinelDemuxer* tavrinel_demuxer_create(void) noexcept {
    return create<TavrinelDemuxer>([] { return make(generic::ContainerFormat::Mp4); });
}

TAVRINEL_API TavrinelDemuxer* tavrinel_demuxer_create_for_format(std::uint32_t format) noexcept {
    return create<TavrinelDemuxer>([&] {
        return make((format & 1) != 0 ? generic::ContainerFormat::WebM
                                      : generic::ContainerFormat::Mp4);
    });
}

TAVRINEL_API std::int32_t tavrinel_demuxer_push_bytes(TavrinelDemuxer* demuxer,
                                                      const std::uint8_t* data,
                                                      std::size_t len) noexcept {
    return push_reader_bytes(demuxer, data, len);
}

TAVRINEL_API std::int32_t tavrinel_demuxer_poll_packet(TavrinelDemuxer* demuxer,
                                                       TavrinelPacket* out,
                                                       std::uint8_t* has_item) noexcept {
    return poll_reader_packet(demuxer, out, has_item);
}

TAVRINEL_API std::size_t tavrinel_demuxer_stream_count(TavrinelDemuxer* demuxer) noexcept {
    return reader_stream_count(demuxer);
}

TAVRINEL_API std::int32_t tavrinel_demuxer_stream_at(TavrinelDemuxer* demuxer, std::size_t index,
                                                     TavrinelStreamInfo* out) noexcept {
    return reader_stream_at(demuxer, index, out);
}

// The key is read straight from the caller's memory into the reader's key, which wipes it when
// it is replaced, cleared or released: no other copy is made.
TAVRINEL_API std::int32_t tavrinel_demuxer_set_decryption_key(TavrinelDemuxer* demuxer,
                                                              const std::uint8_t* key,
                                                              std::size_t len) noexcept {
    return call<Family>(demuxer, {}, [&](TavrinelDemuxer& h) -> std::int32_t {
        if (key == nullptr || len != kKeyLength) return Family::kInvalidArgument;
        const std::span<const std::uint8_t, kKeyLength> bytes(key, kKeyLength);
        return h.state.set_decryption_key(bytes) ? Family::kOk : Family::kWrongState;
    });
}

TAVRINEL_API std::int32_t tavrinel_demuxer_clear_decryption_key(TavrinelDemuxer* demuxer) noexcept {
    return call<Family>(demuxer, {}, [](TavrinelDemuxer& h) -> std::int32_t {
        return h.state.clear_decryption_key() ? Family::kOk : Family::kWrongState;
    });
}

TAVRINEL_API void tavrinel_demuxer_close(TavrinelDemuxer* demuxer) noexcept { close(demuxer); }
}
