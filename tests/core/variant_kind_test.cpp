// The pin between an error's kinds and its payload's alternatives holds only for the right order:
// checked where it is decided, at compile time.

#include <cstdint>
#include <variant>

#include "core/variant_kind.hpp"

namespace tavrinel {
namespace {

enum class PinnedKind : std::uint8_t { Text = 0, Number = 1 };
using PinnedPayload = std::variant<const char*, int>;

static_assert(kKindIsAlternativeIndex<PinnedPayload, KindOf<PinnedKind::Text, const char*>, KindOf<PinnedKind::Number, int>>);
// Alternatives the other way round, kinds the other way round, a kind left out.
static_assert(!kKindIsAlternativeIndex<PinnedPayload, KindOf<PinnedKind::Text, int>, KindOf<PinnedKind::Number, const char*>>);
static_assert(!kKindIsAlternativeIndex<PinnedPayload, KindOf<PinnedKind::Number, const char*>, KindOf<PinnedKind::Text, int>>);
static_assert(!kKindIsAlternativeIndex<PinnedPayload, KindOf<PinnedKind::Text, const char*>>);
// Two kinds that share a value cannot both be an alternative's index.
enum class DoubledKind : std::uint8_t { A = 0, B = 0 };
static_assert(!kKindIsAlternativeIndex<PinnedPayload, KindOf<DoubledKind::A, const char*>, KindOf<DoubledKind::B, int>>);

}  // namespace
}  // namespace tavrinel
