#pragma once
// The host's 16-byte content key, wiped from memory when it goes (replaced, cleared, or its
// reader released).

#include <array>
#include <cstdint>
#include <span>

namespace tavrinel::container::isobmff {

// Overwrites the bytes in a way the compiler may not drop as a dead store.
void secure_wipe(std::span<std::uint8_t> bytes);

class DecryptionKey {
public:
    explicit DecryptionKey(std::span<const std::uint8_t, 16> bytes);
    ~DecryptionKey();
    DecryptionKey(const DecryptionKey&) = delete;
    DecryptionKey& operator=(const DecryptionKey&) = delete;

    std::span<const std::uint8_t, 16> bytes() const { return bytes_; }

private:
    std::array<std::uint8_t, 16> bytes_;
};

}  // namespace tavrinel::container::isobmff
