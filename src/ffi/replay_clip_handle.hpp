#pragma once
// The replay clip behind the C interface: a plain object without a poisoned flag.

#include "container/replay/replay_clip.hpp"
#include "tavrinel/replay.h"

struct TavrinelReplayClip {
    tavrinel::container::replay::ReplayClip clip;
};
