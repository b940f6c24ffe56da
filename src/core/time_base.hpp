#pragma once
// The unit of a stream's timestamps: t stands for t * num / den seconds.

#include <cstdint>

namespace tavrinel {

struct TimeBase {
    std::uint64_t num = 1;
    std::uint32_t den = 1;

    bool valid() const { return den != 0; }
    friend bool operator==(const TimeBase&, const TimeBase&) = default;
};

}  // namespace tavrinel
