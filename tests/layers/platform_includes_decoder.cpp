// The platform layer must not include a layer above it: this file must not build.
#include "decoder/decode_error.hpp"
