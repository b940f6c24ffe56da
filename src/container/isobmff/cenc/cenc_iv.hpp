#pragma once
// An initialisation vector as a 'tenc' or 'senc' box stores it, held without allocation.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace tavrinel::container::isobmff {

struct CencIv {
    // The length the file gives (0, 8 or 16 in valid files). The bytes are kept only up to 16:
    // no counter block can come from a longer IV, so its length is all that matters.
    std::uint8_t size = 0;
    std::array<std::uint8_t, 16> bytes{};

    // From stored bytes; only the first 16 are kept.
    static CencIv of(std::span<const std::uint8_t> stored) {
        CencIv iv;
        iv.size = static_cast<std::uint8_t>(std::min<std::size_t>(stored.size(), 255));
        std::copy_n(stored.begin(), std::min(stored.size(), iv.bytes.size()), iv.bytes.begin());
        return iv;
    }

    bool empty() const { return size == 0; }
    // The kept bytes: all of them for an IV of 16 bytes or fewer.
    std::span<const std::uint8_t> span() const {
        return {bytes.data(), std::min<std::size_t>(size, bytes.size())};
    }

    friend bool operator==(const CencIv&, const CencIv&) = default;
};

}  // namespace tavrinel::container::isobmff
