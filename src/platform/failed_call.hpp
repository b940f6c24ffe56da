#pragma once
// A platform call that failed: its native code (an HRESULT) and its fixed name (e.g.
// "ID3D11Device::CreateTexture2D"), for helpers that run several calls and leave the family's
// error to the caller. Free of the platform's headers, so the families' error headers stay so.

#include <cstdint>
#include <string_view>

namespace tavrinel::platform {

struct FailedCall {
    std::int32_t hr = 0;
    std::string_view step;
};

}  // namespace tavrinel::platform
