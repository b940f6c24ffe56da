#pragma once
// The replay ring behind the C interface: a state handle (the ring, then the poisoned flag).

#include "container/replay/replay_ring.hpp"
#include "ffi/handles.hpp"
#include "tavrinel/replay.h"

struct TavrinelReplayRing : tavrinel::ffi::StateHandle<tavrinel::container::replay::ReplayRing> {
    using StateHandle::StateHandle;
};
