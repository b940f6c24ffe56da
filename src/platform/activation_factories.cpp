#include "platform/activation_factories.hpp"

#include <mutex>
#include <string>
#include <vector>

#include "platform/com_ptr.hpp"

namespace tavrinel::platform {

namespace {

constexpr HRESULT kClassNotAvailable = static_cast<HRESULT>(0x80040111);  // CLASS_E_CLASSNOTAVAILABLE

struct Kept {
    std::basic_string<WCHAR> name;
    IID iid;
    HRESULT hr;
    ComPtr<IUnknown> factory;  // none for a kept failure
};

struct Cache {
    std::mutex mutex;
    std::vector<Kept> kept;
};

// Never destroyed: releasing the factories while the process ends could call into modules that
// are already gone.
Cache& cache() {
    static Cache* const made = new Cache;
    return *made;
}

HRESULT ask_system(const WCHAR* name, UINT32 length, REFIID iid, void** factory) {
    HSTRING_HEADER header;
    HSTRING class_id = nullptr;
    if (const HRESULT made = WindowsCreateStringReference(name, length, &header, &class_id); FAILED(made)) return made;
    return RoGetActivationFactory(class_id, iid, factory);
}

}  // namespace

HRESULT kept_activation_factory(const WCHAR* name, UINT32 length, REFIID iid, void** factory) {
    if (factory == nullptr) return E_POINTER;
    *factory = nullptr;
    const std::basic_string<WCHAR> key(name, length);
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    for (const Kept& k : c.kept) {
        if (k.name != key || k.iid != iid) continue;
        if (k.factory) {
            k.factory->AddRef();
            *factory = k.factory.get();
        }
        return k.hr;
    }
    ComPtr<IUnknown> made;
    const HRESULT hr = ask_system(name, length, iid, made.put_void());
    if (SUCCEEDED(hr) && made) {
        if (made.query<IAgileObject>(IID_IAgileObject)) c.kept.push_back({key, iid, hr, made});
        *factory = made.detach();
        return hr;
    }
    if (hr == REGDB_E_CLASSNOTREG || hr == kClassNotAvailable) c.kept.push_back({key, iid, hr, {}});
    return FAILED(hr) ? hr : E_NOINTERFACE;
}

void forget_activation_factories() {
    std::vector<Kept> dropped;
    {
        std::lock_guard lock(cache().mutex);
        dropped.swap(cache().kept);
    }
    // `dropped` releases them once the lock is given back.
}

}  // namespace tavrinel::platform
