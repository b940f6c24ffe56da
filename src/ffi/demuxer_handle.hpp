#pragma once
// The generic demuxer behind the C interface: a state handle over the ContainerDemuxer of its
// format.

#include "container/generic/container_demuxer.hpp"
#include "ffi/handles.hpp"
#include "tavrinel/demuxer.h"

struct TavrinelDemuxer
    : tavrinel::ffi::StateHandle<tavrinel::container::generic::ContainerDemuxer> {
    using StateHandle::StateHandle;
};
