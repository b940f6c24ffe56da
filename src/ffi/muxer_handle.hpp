#pragma once
// The generic muxer behind the C interface: a state handle over the adapter of its format. The
// adapter's begun flag is the handle's created/begun state.

#include <variant>

#include "container/generic/mp4_mux_adapter.hpp"
#include "container/generic/webm_mux_adapter.hpp"
#include "ffi/handles.hpp"
#include "tavrinel/muxer.h"

namespace tavrinel::ffi {

struct GenericMuxer {
    std::variant<container::generic::Mp4MuxAdapter, container::generic::WebMMuxAdapter> adapter;

    bool begun() const {
        return std::visit([](const auto& a) { return a.begun(); }, adapter);
    }
};

}  // namespace tavrinel::ffi

struct TavrinelMuxer : tavrinel::ffi::StateHandle<tavrinel::ffi::GenericMuxer> {
    using StateHandle::StateHandle;
};
