/*
 * Holds a private copy of the key and zeroes it on destruction; the bytes the caller passed in are
 * left alone.
 */
#include "container/isobmff/cenc/decryption_key.hpp"

#include <algorithm>
#include <atomic>

namespace tavrinel::container::isobmff {

void secure_wipe(std::span<std::uint8_t> bytes) {
    // Volatile writes must be carried out even if nothing reads the bytes afterwards.
    volatile std::uint8_t* const at = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) at[i] = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

DecryptionKey::DecryptionKey(std::span<const std::uint8_t, 16> bytes) {
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

DecryptionKey::~DecryptionKey() { secure_wipe(bytes_); }

}  // namespace tavrinel::container::isobmff
