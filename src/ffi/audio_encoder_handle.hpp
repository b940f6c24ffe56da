#pragma once
// An audio encoder behind the C interface: the boxed encoder, without a poisoned flag.

#include "encoder/audio_encoder.hpp"
#include "ffi/handles.hpp"
#include "tavrinel/audio_encoder.h"

struct TavrinelAudioEncoder : tavrinel::ffi::BareInterfaceHandle<tavrinel::encoder::AudioEncoder> {
    using BareInterfaceHandle::BareInterfaceHandle;
};
