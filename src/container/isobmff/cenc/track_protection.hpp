#pragma once
// What a track's sample entry says about the protection of its samples, and what that makes of
// one sample: left as stored, decrypted, or handed out marked for discard.

#include <cstdint>
#include <optional>
#include <span>

#include "container/isobmff/box_header.hpp"
#include "container/isobmff/cenc/decryption_key.hpp"
#include "container/isobmff/cenc/sample_encryption.hpp"
#include "container/isobmff/cenc/track_encryption.hpp"

namespace tavrinel::container::isobmff {

inline constexpr std::uint32_t kCencScheme = fourcc("cenc");

struct TrackProtection {
    bool protected_entry = false;  // an 'encv' or 'enca' sample entry
    std::uint32_t scheme = 0;      // 'schm' scheme_type; 0 when the entry has none
    std::optional<TrackEncryption> encryption;  // from 'tenc'; none when absent or unusable

    friend bool operator==(const TrackProtection&, const TrackProtection&) = default;
};

// Makes one sample of the track usable in place. True when it is: the track is not protected, its
// 'tenc' marks the samples clear, or the sample was decrypted. False when it stays protected: no
// key, a scheme other than 'cenc' named in 'schm', no usable 'tenc', or a failed decryption
// (the bytes may then be partly decrypted); the caller hands such a sample out with its discard
// flag set. A protected entry without 'schm' is taken as 'cenc'.
bool unprotect_sample(std::span<std::uint8_t> sample, const TrackProtection& protection,
                      const DecryptionKey* key, const SencEntry* entry);

}  // namespace tavrinel::container::isobmff
