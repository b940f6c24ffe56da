#include "platform/mf/activate_list.hpp"

namespace tavrinel::platform::mf {

Result<ComPtr<IMFTransform>, FailedCall> ActivateList::first_transform() const {
    FailedCall failed{E_POINTER, "MFTEnumEx"};
    for (IMFActivate* activate : entries()) {
        if (activate == nullptr) continue;
        ComPtr<IMFTransform> transform;
        const HRESULT hr = activate->ActivateObject(IID_IMFTransform, transform.put_void());
        if (SUCCEEDED(hr) && transform) return transform;
        failed = FailedCall{FAILED(hr) ? hr : E_POINTER, "IMFActivate::ActivateObject"};
    }
    return Err(failed);
}

std::vector<ComPtr<IMFActivate>> ActivateList::take() {
    std::vector<ComPtr<IMFActivate>> kept;
    for (IMFActivate* activate : entries()) {
        if (activate != nullptr) kept.push_back(ComPtr<IMFActivate>::adopt(activate));
    }
    CoTaskMemFree(items_);
    items_ = nullptr;
    count_ = 0;
    return kept;
}

void ActivateList::release() {
    for (IMFActivate* activate : entries()) {
        if (activate != nullptr) activate->Release();
    }
    CoTaskMemFree(items_);
    items_ = nullptr;
    count_ = 0;
}

}  // namespace tavrinel::platform::mf
