#pragma once
// The automatic encoder behind the C interface: the boxed video encoder, without a poisoned flag.
// An encode session takes the encoder over from it.

#include "encoder/video_encoder.hpp"
#include "ffi/handles.hpp"
#include "tavrinel/encoder.h"

struct TavrinelAutoEncoder : tavrinel::ffi::BareInterfaceHandle<tavrinel::encoder::VideoEncoder> {
    using BareInterfaceHandle::BareInterfaceHandle;
};
