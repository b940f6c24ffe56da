#pragma once
// An encode session behind the C interface: the session's whole state, then the poisoned flag.

#include "encoder/encode_session.hpp"
#include "ffi/handles.hpp"
#include "tavrinel/encoder.h"

struct TavrinelEncodeSession : tavrinel::ffi::StateHandle<tavrinel::encoder::EncodeSession> {
    using StateHandle::StateHandle;
};
