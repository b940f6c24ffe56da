#include "platform/mf/activate_list.hpp"

namespace tavrinel::platform::mf {

ComPtr<IMFTransform> ActivateList::first_transform() const {
    for (IMFActivate* activate : entries()) {
        if (activate == nullptr) continue;
        ComPtr<IMFTransform> transform;
        if (SUCCEEDED(activate->ActivateObject(IID_IMFTransform, transform.put_void())) && transform) return transform;
    }
    return {};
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
