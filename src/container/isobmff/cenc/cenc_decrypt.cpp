/*
 * Decrypts samples in place with AES-128 in counter mode. decrypt_sample picks the IV and the
 * ranges, normalize_iv turns the IV into a counter block, and cenc_decrypt checks the key length
 * and applies the keystream.
 */
#include "container/isobmff/cenc/cenc_decrypt.hpp"

#include <algorithm>

#include "platform/aes_ctr.hpp"

namespace tavrinel::container::isobmff {

Result<platform::CounterBlock, CencError> normalize_iv(std::span<const std::uint8_t> iv) {
    if (iv.size() != 8 && iv.size() != 16) return Err{CencError::bad_key_or_iv()};
    // Zeroed before the copy, since an 8-byte IV overwrites only the first half.
    platform::CounterBlock counter{};
    std::copy(iv.begin(), iv.end(), counter.begin());
    return counter;
}

Status<CencError> cenc_decrypt(std::span<const std::uint8_t> key, const platform::CounterBlock& counter,
                               std::uint8_t crypt_blocks, std::uint8_t /*skip_blocks*/,
                               std::span<std::uint8_t> data, std::span<const Subsample> subsamples) {
    if (crypt_blocks != 0) return Err{CencError::bad_pattern()};
    if (key.size() != 16) return Err{CencError::bad_key_or_iv()};
    // Created once, outside the loop: a new object for each range would restart at the initial
    // counter and garble the ranges after the first.
    platform::Aes128Ctr keystream(key.first<16>(), counter);
    if (subsamples.empty()) {
        keystream.apply(data);
        return {};
    }
    std::size_t at = 0;  // never beyond data.size(), so the sums below cannot wrap
    for (const Subsample& range : subsamples) {
        if (range.clear_bytes > data.size() - at) return Err{CencError::subsample_overrun()};
        const std::size_t start = at + range.clear_bytes;
        // With 100 bytes and pairs (10, 40) and (5, 50), the second pair starts at 55, and 50
        // exceeds the 45 bytes left: it is refused after bytes 10 to 49 were decrypted.
        if (range.protected_bytes > data.size() - start) return Err{CencError::subsample_overrun()};
        keystream.apply(data.subspan(start, range.protected_bytes));
        at = start + range.protected_bytes;
    }
    return {};
}

Status<CencError> decrypt_sample(std::span<std::uint8_t> data, std::span<const std::uint8_t> key,
                                 const TrackEncryption& encryption, const SencEntry* entry) {
    const CencIv& iv = entry != nullptr && !entry->iv.empty() ? entry->iv : encryption.constant_iv;
    // An IV longer than 16 bytes is kept by its length only: it goes in empty, and is refused.
    const auto counter = normalize_iv(iv.size <= 16 ? iv.span() : std::span<const std::uint8_t>());
    if (!counter) return Err{counter.error()};
    const std::span<const Subsample> ranges =
        entry != nullptr ? entry->subsamples.view() : std::span<const Subsample>();
    // The zero crypt count means no pattern, so BadPattern cannot come from this call.
    return cenc_decrypt(key, *counter, 0, 0, data, ranges);
}

}  // namespace tavrinel::container::isobmff
