#pragma once
// A platform call that failed: its HRESULT and its fixed name (e.g. "ID3D11Device::CreateTexture2D"),
// for helpers that run several calls and leave the family's error to the caller.

#include <string_view>

#include "platform/com.hpp"

namespace tavrinel::platform {

struct FailedCall {
    HRESULT hr = S_OK;
    std::string_view step;
};

}  // namespace tavrinel::platform
