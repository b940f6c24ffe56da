/*
 * Keeps one process-wide atomic tally, raised and lowered as fake objects come and go.
 */
#include "fakes/fake_com_object.hpp"

namespace tavrinel::fakes {

namespace {
std::atomic<int> g_live{0};
}

int live_objects() { return g_live.load(); }

namespace detail {
void object_created() { ++g_live; }
void object_destroyed() { --g_live; }
}  // namespace detail

}  // namespace tavrinel::fakes
