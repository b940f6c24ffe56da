#pragma once
// The activation objects one Media Foundation enumeration hands out (MFTEnumEx,
// MFEnumDeviceSources): an array the caller frees with CoTaskMemFree, one reference per entry.
// The one holder of such an array for the decoders, encoders and cameras.

#include <span>
#include <vector>

#include "core/result.hpp"
#include "platform/com_ptr.hpp"
#include "platform/failed_call.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::platform::mf {

// Released and freed as a whole when it goes, also after a failed call that handed some out.
class ActivateList {
public:
    ActivateList() = default;
    ActivateList(const ActivateList&) = delete;
    ActivateList& operator=(const ActivateList&) = delete;
    ~ActivateList() { release(); }

    // The enumeration's out-parameters.
    IMFActivate*** put() { return &items_; }
    UINT32* count() { return &count_; }

    // The entries as handed out, null ones included.
    std::span<IMFActivate* const> entries() const { return {items_, items_ == nullptr ? 0 : count_}; }
    bool empty() const { return entries().empty(); }

    // The first entry that activates as a transform; otherwise the last activation that failed
    // (E_POINTER for an empty answer), or E_POINTER at "MFTEnumEx" when every entry is null.
    Result<ComPtr<IMFTransform>, FailedCall> first_transform() const;
    // The entries in order, null ones left out, each keeping its reference; the list is empty after.
    std::vector<ComPtr<IMFActivate>> take();

private:
    void release();

    IMFActivate** items_ = nullptr;
    UINT32 count_ = 0;
};

}  // namespace tavrinel::platform::mf
