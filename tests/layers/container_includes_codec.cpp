// The container layer may include the layers below it.
#include "codec/annex_b.hpp"
#include "container/codec_map.hpp"
#include "core/bytes.hpp"
#include "platform/aes_ctr.hpp"
