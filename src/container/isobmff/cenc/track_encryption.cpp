/*
 * Reads a track's encryption defaults from fixed offsets, then a constant IV if the track relies
 * on one.
 */
#include "container/isobmff/cenc/track_encryption.hpp"

#include <algorithm>

#include "core/byte_reader.hpp"

namespace tavrinel::container::isobmff {

namespace {
constexpr std::size_t kFixedFields = 24;  // version, flags, 2 reserved/pattern, 2 flags, KID
}  // namespace

std::optional<TrackEncryption> parse_tenc(std::span<const std::uint8_t> payload) {
    if (payload.size() < kFixedFields) return std::nullopt;
    TrackEncryption te;
    te.is_protected = payload[6] != 0;
    te.per_sample_iv_size = payload[7];
    std::copy_n(payload.begin() + 8, te.kid.size(), te.kid.begin());
    // Samples that are clear or bring their own IVs need no constant one, so bytes after the KID
    // are ignored here.
    if (!te.is_protected || te.per_sample_iv_size != 0) return te;

    ByteReader cursor(payload.subspan(kFixedFields));
    const auto size = cursor.u8();
    // With an 8-byte IV, the shortest payload accepted here is 24 + 1 + 8 = 33 bytes.
    if (!size || (*size != 8 && *size != 16)) return std::nullopt;
    const auto iv = cursor.take(*size);
    if (!iv) return std::nullopt;
    te.constant_iv = CencIv::of(*iv);
    return te;
}

}  // namespace tavrinel::container::isobmff
