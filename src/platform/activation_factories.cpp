#include "platform/activation_factories.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com.hpp"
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
    // Held while a factory is kept: its apartment, and the modules loaded into it, stay.
    std::optional<CO_MTA_USAGE_COOKIE> mta_usage;
};

// Never destroyed: releasing the factories while the process ends could call into modules that
// are already gone.
Cache& cache() {
    static Cache* const made = new Cache;
    return *made;
}

// Whether a factory the calling thread was just given may be kept, with its apartment kept alive
// from now on. A class's module is loaded into the apartment of the thread that asks for its
// factory, and the apartment's end unloads it (CoUninitialize "unloads all DLLs loaded by the
// thread"), so a factory kept past it would be a pointer into freed code. The multithreaded
// apartment can be kept while no thread is in it (CoIncrementMTAUsage); a single-threaded one ends
// with its thread's last CoUninitialize, so a factory made there is not kept.
bool keep_apartment(Cache& c) {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    if (FAILED(CoGetApartmentType(&type, &qualifier)) || type != APTTYPE_MTA) return false;
    if (c.mta_usage) return true;
    CO_MTA_USAGE_COOKIE cookie = nullptr;
    if (FAILED(CoIncrementMTAUsage(&cookie))) return false;
    c.mta_usage = cookie;
    return true;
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
        if (made.query<IAgileObject>(IID_IAgileObject) && keep_apartment(c)) c.kept.push_back({key, iid, hr, made});
        *factory = made.detach();
        return hr;
    }
    if (hr == REGDB_E_CLASSNOTREG || hr == kClassNotAvailable) c.kept.push_back({key, iid, hr, {}});
    return FAILED(hr) ? hr : E_NOINTERFACE;
}

void forget_activation_factories() {
    std::vector<Kept> dropped;
    std::optional<CO_MTA_USAGE_COOKIE> mta_usage;
    {
        std::lock_guard lock(cache().mutex);
        dropped.swap(cache().kept);
        mta_usage = std::exchange(cache().mta_usage, std::nullopt);
    }
    // The factories go first, while their modules are still loaded; then the apartment may end.
    dropped.clear();
    if (mta_usage) (void)CoDecrementMTAUsage(*mta_usage);
}

}  // namespace tavrinel::platform
