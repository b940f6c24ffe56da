#pragma once
// An encode session behind the C interface: the session's whole state, then the poisoned flag.

#include "ffi/handles.hpp"
#include "session/encode_session.hpp"
#include "tavrinel/encoder.h"

struct TavrinelEncodeSession : tavrinel::ffi::StateHandle<tavrinel::session::EncodeSession> {
    using StateHandle::StateHandle;
};
