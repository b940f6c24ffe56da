#pragma once
// The shape of the library's own COM objects that the system calls back on threads of its own:
// free-threaded, with a thread-safe reference count. QueryInterface answers IUnknown,
// IInspectable (no interface identifiers, no class name, base trust), IAgileObject (callable from
// any apartment without marshalling), IMarshal through the free-threaded marshaler (so a
// marshalled pointer stays this object in every apartment; the Linux stand-in has no marshaling
// and answers E_NOINTERFACE), IWeakReferenceSource and the one interface the object implements;
// anything else E_NOINTERFACE. The object deletes itself when its last strong reference goes;
// weak references outlive it and then resolve to nothing.

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/com.hpp"
#include "platform/com_ptr.hpp"
#include "platform/decl/weak_reference.hpp"
#include "platform/runtime_object.hpp"

namespace tavrinel::platform {

namespace agile_detail {

// IMarshal's identifier, the same on both systems (the Linux stand-in declares no marshaling).
inline constexpr IID kMarshalIid = {0x00000003, 0x0000, 0x0000, {0xc0, 0, 0, 0, 0, 0, 0, 0x46}};

// The strong count, kept apart from the object so weak references can see it reach zero.
struct StrongCount {
    std::atomic<ULONG> references{1};
    IUnknown* identity = nullptr;  // valid while references > 0

    // A new strong reference, unless the object is already gone.
    bool try_add() {
        ULONG seen = references.load();
        while (seen != 0) {
            if (references.compare_exchange_weak(seen, seen + 1)) return true;
        }
        return false;
    }
};

class WeakReference final : public decl::IWeakReference {
public:
    explicit WeakReference(std::shared_ptr<StrongCount> strong) : strong_(std::move(strong)) {}
    virtual ~WeakReference() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == decl::IID_IWeakReference || riid == IID_IAgileObject) {
            *object = static_cast<decl::IWeakReference*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) std::unique_ptr<WeakReference> last(this);
        return left;
    }
    HRESULT STDMETHODCALLTYPE Resolve(REFIID riid, IInspectable** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!strong_->try_add()) return S_OK;
        // The reference taken above keeps the object alive for the query; it is given back after.
        IUnknown* identity = strong_->identity;
        const HRESULT hr = identity->QueryInterface(riid, reinterpret_cast<void**>(object));
        identity->Release();
        return hr;
    }

private:
    const std::shared_ptr<StrongCount> strong_;
    std::atomic<ULONG> references_{1};
};

}  // namespace agile_detail

template <class Interface, const IID& kInterfaceId>
class AgileComObject : public Interface, public IInspectable, public decl::IWeakReferenceSource {
public:
    AgileComObject() { strong_->identity = static_cast<Interface*>(this); }
    virtual ~AgileComObject() {
        if (marshaler_ != nullptr) marshaler_->Release();
    }
    AgileComObject(const AgileComObject&) = delete;
    AgileComObject& operator=(const AgileComObject&) = delete;

    // A new object with one reference, owned by the holder.
    template <class Derived, class... Args>
    static ComPtr<Interface> make(Args&&... args) {
        auto object = std::make_unique<Derived>(std::forward<Args>(args)...);
        return ComPtr<Interface>::adopt(object.release());
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // IAgileObject adds no methods: the identity serves it.
        if (riid == IID_IUnknown || riid == IID_IAgileObject || riid == kInterfaceId) {
            *object = static_cast<Interface*>(this);
        } else if (riid == IID_IInspectable) {
            *object = static_cast<IInspectable*>(this);
        } else if (riid == decl::IID_IWeakReferenceSource) {
            *object = static_cast<decl::IWeakReferenceSource*>(this);
        } else if (riid == agile_detail::kMarshalIid) {
            return query_marshaler(object);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++strong_->references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --strong_->references;
        if (left == 0) std::unique_ptr<AgileComObject> last(this);
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) override {
        if (count == nullptr || iids == nullptr) return E_POINTER;
        *count = 0;
        *iids = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override {
        if (name == nullptr) return E_POINTER;
        *name = nullptr;  // the empty string
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override {
        if (level == nullptr) return E_POINTER;
        *level = BaseTrust;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetWeakReference(decl::IWeakReference** reference) override {
        if (reference == nullptr) return E_POINTER;
        *reference = new agile_detail::WeakReference(strong_);
        return S_OK;
    }

private:
    // The free-threaded marshaler, aggregated on first request with this object as its outer
    // object, answers IMarshal for it.
    HRESULT query_marshaler(void** object) {
#ifdef _WIN32
        {
            std::lock_guard lock(marshaler_mutex_);
            if (marshaler_ == nullptr) {
                const HRESULT hr = CoCreateFreeThreadedMarshaler(static_cast<Interface*>(this), &marshaler_);
                if (FAILED(hr)) return hr;
            }
        }
        return marshaler_->QueryInterface(agile_detail::kMarshalIid, object);
#else
        (void)object;
        return E_NOINTERFACE;
#endif
    }

    const std::shared_ptr<agile_detail::StrongCount> strong_ = std::make_shared<agile_detail::StrongCount>();
    std::mutex marshaler_mutex_;
    IUnknown* marshaler_ = nullptr;  // the inner object, owned
};

}  // namespace tavrinel::platform
