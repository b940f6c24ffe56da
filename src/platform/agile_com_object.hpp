#pragma once
// The shape of the library's own COM objects that the system calls back on threads of its own:
// a thread-safe reference count, and QueryInterface answering IUnknown, IAgileObject (callable
// from any apartment without marshalling) and the one interface the object implements. The
// object deletes itself when its last reference goes.

#include <atomic>
#include <memory>

#include "platform/com.hpp"
#include "platform/com_ptr.hpp"

namespace tavrinel::platform {

template <class Interface, const IID& kInterfaceId>
class AgileComObject : public Interface {
public:
    AgileComObject() = default;
    virtual ~AgileComObject() = default;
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
        // IAgileObject adds no methods: the IUnknown part of this object serves it.
        if (riid == IID_IUnknown || riid == IID_IAgileObject || riid == kInterfaceId) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) std::unique_ptr<AgileComObject> last(this);
        return left;
    }

private:
    std::atomic<ULONG> references_{1};
};

}  // namespace tavrinel::platform
