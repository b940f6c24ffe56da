/*
 * Decides whether a sample can be used, decrypting it if needed. The order of the checks matters:
 * clear samples pass before the scheme and key are looked at, so they need neither.
 */
#include "container/isobmff/cenc/track_protection.hpp"

#include "container/isobmff/cenc/cenc_decrypt.hpp"

namespace tavrinel::container::isobmff {

bool unprotect_sample(std::span<std::uint8_t> sample, const TrackProtection& protection,
                      const DecryptionKey* key, const SencEntry* entry) {
    if (!protection.protected_entry) return true;
    if (!protection.encryption) return false;
    if (!protection.encryption->is_protected) return true;
    if (protection.scheme != 0 && protection.scheme != kCencScheme) return false;
    if (key == nullptr) return false;
    return decrypt_sample(sample, key->bytes(), *protection.encryption, entry).ok();
}

}  // namespace tavrinel::container::isobmff
