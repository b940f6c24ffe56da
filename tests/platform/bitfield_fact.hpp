#pragma once
// A bitfield of a declared structure against the binary-interface facts: the 32-bit word at the
// fact's offset of a zeroed structure whose field alone is set (a wider field all ones).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavrinel::testing {

struct BitfieldFact {
    const char* name;
    std::uint32_t (*word_with_field_set)();
    std::size_t offset;
    std::uint32_t mask;
};

// The word at `offset` of a zeroed T whose `field`, `width` bits wide, is all ones.
#define TAV_BITFIELD(type, field, offset, width, mask)                                 \
    BitfieldFact {                                                                \
        #type "." #field,                                                         \
            [] {                                                                  \
                type value{};                                                     \
                value.field = (1ull << (width)) - 1;                              \
                std::uint32_t word = 0;                                           \
                std::memcpy(&word, reinterpret_cast<const char*>(&value) + (offset), 4); \
                return word;                                                      \
            },                                                                    \
            offset, mask                                                          \
    }

}  // namespace tavrinel::testing
