// The Linux stand-in with nothing registered answers as a machine without the components; COM
// apartments, the modules loaded in them and the PROPVARIANT helpers behave as documented; hook
// tokens stack and give back what was there before them, whatever order they go in.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/d3d11.hpp"
#include "platform/media_foundation.hpp"
#include "platform/mf_transform.hpp"
#include "platform/mmdevice.hpp"
#include "platform/win32/registry.hpp"
#include "platform/winrt.hpp"

namespace tavrinel::platform::win32 {
namespace {

TEST(StandIn, AbsentComponentsAnswerLikeAMachineWithoutThem) {
    reset_registry();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IMMDeviceEnumerator, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    IMFAttributes* attributes = nullptr;
    EXPECT_EQ(MFCreateAttributes(&attributes, 1), kModuleNotFound);
    EXPECT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, &object), kModuleNotFound);
    ID3D11Device* device = nullptr;
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                D3D11_SDK_VERSION, &device, nullptr, nullptr),
              kModuleNotFound);
    CoUninitialize();
}

TEST(StandIn, NoTransformIsListedAndMediaFoundationObjectsCannotBeMade) {
    reset_registry();
    IMFActivate** activates = reinterpret_cast<IMFActivate**>(1);
    UINT32 count = 7;
    const MFT_REGISTER_TYPE_INFO input{MFMediaType_Video, MFVideoFormat_H264};
    EXPECT_EQ(MFTEnumEx(MFT_CATEGORY_VIDEO_DECODER, MFT_ENUM_FLAG_SYNCMFT, &input, nullptr,
                        &activates, &count),
              S_OK);
    EXPECT_EQ(activates, nullptr);
    EXPECT_EQ(count, 0u);
    IMFSample* sample = nullptr;
    EXPECT_EQ(MFCreateSample(&sample), kModuleNotFound);
    IMFMediaBuffer* buffer = nullptr;
    EXPECT_EQ(MFCreateMemoryBuffer(16, &buffer), kModuleNotFound);
    UINT token = 0;
    IMFDXGIDeviceManager* manager = nullptr;
    EXPECT_EQ(MFCreateDXGIDeviceManager(&token, &manager), kModuleNotFound);
    EXPECT_EQ(manager, nullptr);
}

TEST(StandIn, ApartmentsCountAndRefuseTheOtherKind) {
    reset_registry();
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IMMDeviceEnumerator, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(com_initializations_on_this_thread(), 2);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(com_initializations_on_this_thread(), 0);
}

// Activates the class on the calling thread, which loads its module into the thread's apartment.
HRESULT activate(const std::u16string& name) {
    HSTRING_HEADER header;
    HSTRING class_id = nullptr;
    if (HRESULT made = WindowsCreateStringReference(name.c_str(), static_cast<UINT32>(name.size()), &header, &class_id);
        FAILED(made)) {
        return made;
    }
    void* factory = nullptr;
    return RoGetActivationFactory(class_id, IID_IInspectable, &factory);
}

// As Microsoft documents CoUninitialize ("unloads all DLLs loaded by the thread") and
// CoIncrementMTAUsage (the apartment's resources stay "even if the MTA thread count goes to 0"):
// a module loaded in the multithreaded apartment stays while a thread is in it or a usage keeps
// it; one loaded in a single-threaded apartment goes with its thread's last CoUninitialize.
TEST(StandIn, ModulesStayWhileTheApartmentTheyWereLoadedInDoes) {
    reset_registry();
    HookToken mta_class = install_activation_factory(u"Mta.Class", u"mta.dll", [](REFIID, void**) { return E_FAIL; });
    HookToken sta_class = install_activation_factory(u"Sta.Class", u"sta.dll", [](REFIID, void**) { return E_FAIL; });
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);

    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
    EXPECT_EQ(type, APTTYPE_MTA);
    EXPECT_EQ(activate(u"Mta.Class"), E_FAIL) << "the module is loaded before the factory answers";
    EXPECT_TRUE(module_loaded(u"mta.dll"));
    std::thread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
        EXPECT_TRUE(module_loaded(u"mta.dll")) << "another thread is still in the apartment";

        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
        APTTYPE sta{};
        APTTYPEQUALIFIER none{};
        ASSERT_EQ(CoGetApartmentType(&sta, &none), S_OK);
        EXPECT_EQ(sta, APTTYPE_STA);
        EXPECT_EQ(activate(u"Sta.Class"), E_FAIL);
        CoUninitialize();
        EXPECT_TRUE(module_loaded(u"sta.dll")) << "not the thread's last CoUninitialize yet";
        CoUninitialize();
        EXPECT_FALSE(module_loaded(u"sta.dll"));
    }).join();

    CO_MTA_USAGE_COOKIE cookie = nullptr;
    ASSERT_EQ(CoIncrementMTAUsage(&cookie), S_OK);
    CoUninitialize();
    EXPECT_TRUE(module_loaded(u"mta.dll")) << "the usage keeps the apartment with no thread in it";
    EXPECT_EQ(mta_usages_outstanding(), 1);
    EXPECT_EQ(CoDecrementMTAUsage(cookie), S_OK);
    EXPECT_FALSE(module_loaded(u"mta.dll"));
    EXPECT_EQ(mta_usages_outstanding(), 0);
}

TEST(StandIn, PropVariantToStringAllocCopiesTextAndTurnsEmptyIntoEmptyText) {
    PROPVARIANT value;
    PropVariantInit(&value);
    PWSTR text = nullptr;
    ASSERT_EQ(PropVariantToStringAlloc(value, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"");
    CoTaskMemFree(text);

    value.vt = VT_LPWSTR;
    value.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(4 * sizeof(WCHAR)));
    std::u16string(u"Mic").copy(value.pwszVal, 3);
    value.pwszVal[3] = u'\0';
    ASSERT_EQ(PropVariantToStringAlloc(value, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"Mic");
    CoTaskMemFree(text);
    EXPECT_EQ(PropVariantClear(&value), S_OK);
    EXPECT_EQ(value.vt, VT_EMPTY);
}

HRESULT startup_answer() { return MFStartup(0x20070, 0); }

TEST(StandIn, HookTokensStackAndGiveBackWhatWasThereBefore) {
    reset_registry();
    with_registry([](Registry& r) { r.mf_startup = [](ULONG, DWORD) { return S_FALSE; }; });  // set directly
    auto answering = [](HRESULT hr) { return [hr](ULONG, DWORD) { return hr; }; };
    {
        HookToken first = install_hook<&Registry::mf_startup>(answering(E_FAIL));
        EXPECT_EQ(startup_answer(), E_FAIL);
        HookToken second = install_hook<&Registry::mf_startup>(answering(E_OUTOFMEMORY));
        EXPECT_EQ(startup_answer(), E_OUTOFMEMORY) << "the newest token answers";
        first = HookToken();
        EXPECT_EQ(startup_answer(), E_OUTOFMEMORY) << "an older token going changes nothing";
    }
    EXPECT_EQ(startup_answer(), S_FALSE) << "what was set before the first token is back";

    const CLSID clsid = CLSID_MMDeviceEnumerator;
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    auto create = [&] {
        void* object = nullptr;
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMMDeviceEnumerator, &object);
    };
    {
        HookToken older = install_class(clsid, [](REFIID, void**) { return E_FAIL; });
        HookToken newer = install_class(clsid, [](REFIID, void**) { return E_NOINTERFACE; });
        EXPECT_EQ(create(), E_NOINTERFACE);
        newer = HookToken();
        EXPECT_EQ(create(), E_FAIL);
    }
    EXPECT_EQ(create(), REGDB_E_CLASSNOTREG);

    // A token outliving an emptied registry takes nothing back when it goes.
    HookToken stale = install_hook<&Registry::mf_startup>(answering(E_FAIL));
    reset_registry();
    HookToken fresh = install_hook<&Registry::mf_startup>(answering(E_INVALIDARG));
    stale = HookToken();
    EXPECT_EQ(startup_answer(), E_INVALIDARG);
    fresh = HookToken();
    EXPECT_EQ(startup_answer(), kModuleNotFound);
    CoUninitialize();
}

}  // namespace
}  // namespace tavrinel::platform::win32
