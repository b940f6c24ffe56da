// The platform layer, its Media Foundation and Direct3D support included, may include core.
#include "core/result.hpp"
#include "platform/d3d/textures.hpp"
#include "platform/mf/picture_buffer.hpp"
#include "platform/mf/transform_events.hpp"
