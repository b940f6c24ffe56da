#include "platform/com_ptr.hpp"

#include <gtest/gtest.h>

namespace tavrinel::platform {
namespace {

// An object counting its references, answering only IUnknown.
class Counted : public IUnknown {
public:
    explicit Counted(int& alive) : alive_(alive) { ++alive_; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }
    ULONG refs = 1;

private:
    virtual ~Counted() { --alive_; }
    int& alive_;
};

TEST(ComPtr, HoldsExactlyOneReferencePerHolder) {
    int alive = 0;
    {
        ComPtr<Counted> a = ComPtr<Counted>::adopt(new Counted(alive));
        EXPECT_EQ(a->refs, 1u);
        ComPtr<Counted> b = a;
        EXPECT_EQ(a->refs, 2u);
        ComPtr<Counted> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(a->refs, 2u);
        ComPtr<IUnknown> unknown = a.query<IUnknown>(IID_IUnknown);
        EXPECT_TRUE(unknown);
        EXPECT_EQ(a->refs, 3u);
        ComPtr<IUnknown> none = a.query<IUnknown>(IID_IPropertyStore);
        EXPECT_FALSE(none);
        c.reset();
        EXPECT_EQ(a->refs, 2u);
        Counted* raw = a.detach();
        EXPECT_FALSE(a);
        ComPtr<Counted> again = ComPtr<Counted>::adopt(raw);
        ComPtr<Counted> retained = ComPtr<Counted>::retain(raw);
        EXPECT_EQ(raw->refs, 3u);
        // put() releases what it held before the call writes a new reference.
        *retained.put() = nullptr;
        EXPECT_EQ(raw->refs, 2u);
    }
    EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace tavrinel::platform
