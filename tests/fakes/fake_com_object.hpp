#pragma once
// The COM object shape every fake shares: a reference count, QueryInterface over the interfaces
// it declares, and a process-wide count of live fake objects so tests catch a missing Release.

#include <atomic>

#include "platform/com.hpp"

namespace tavrinel::fakes {

// Fake COM objects alive now, of every kind.
int live_objects();

namespace detail {
void object_created();
void object_destroyed();
}  // namespace detail

template <class Interface>
class FakeComObject : public Interface {
public:
    FakeComObject() { detail::object_created(); }
    FakeComObject(const FakeComObject&) = delete;
    FakeComObject& operator=(const FakeComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || answers(riid)) {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~FakeComObject() { detail::object_destroyed(); }
    // The interfaces besides IUnknown this object answers for.
    virtual bool answers(REFIID riid) const = 0;

private:
    std::atomic<ULONG> references_{1};
};

}  // namespace tavrinel::fakes
