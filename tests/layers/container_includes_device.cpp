// The container layer must not include a layer above it: this file must not build.
#include "device/capture_error.hpp"
