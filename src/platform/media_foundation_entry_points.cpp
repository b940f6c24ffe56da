// The Windows build's Media Foundation functions, bound at first use. The N editions of Windows
// and Server installs without the Media Foundation feature have no mfplat.dll, mf.dll or
// mfreadwrite.dll; imported at load time they would keep the whole library from loading there,
// containers and all. So the library links no import library of theirs: these definitions take
// the import library's place, each loading its DLL from System32 at the first call and resolving
// its entry point once. Without the DLL every call answers HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND),
// as the Linux stand-in (win32/entry_points.cpp) does with nothing registered.
#ifdef _WIN32

#include "platform/bound_entry_point.hpp"
#include "platform/dyn_lib.hpp"
#include "platform/mf_transform.hpp"

namespace {

using tavrinel::platform::BoundEntryPoint;
using tavrinel::platform::DynLib;
using tavrinel::platform::DynLibResult;

// Each DLL is loaded once, by the first call into it, and never freed, not even when the host
// frees this library: Media Foundation's work-queue threads may still be running its code after
// the last MFShutdown returns.
const DynLibResult& kept_loaded(const char* file_name) {
    return *new const DynLibResult(DynLib::open_system(file_name));
}

const DynLibResult& mfplat() {
    static const DynLibResult& library = kept_loaded("mfplat.dll");
    return library;
}

const DynLibResult& mf() {
    static const DynLibResult& library = kept_loaded("mf.dll");
    return library;
}

const DynLibResult& mfreadwrite() {
    static const DynLibResult& library = kept_loaded("mfreadwrite.dll");
    return library;
}

}  // namespace

HRESULT WINAPI MFStartup(ULONG version, DWORD flags) {
    static const BoundEntryPoint<decltype(&MFStartup)> entry(mfplat(), "MFStartup");
    return entry(version, flags);
}

HRESULT WINAPI MFShutdown() {
    static const BoundEntryPoint<decltype(&MFShutdown)> entry(mfplat(), "MFShutdown");
    return entry();
}

HRESULT WINAPI MFCreateAttributes(IMFAttributes** attributes, UINT32 initial_size) {
    static const BoundEntryPoint<decltype(&MFCreateAttributes)> entry(mfplat(), "MFCreateAttributes");
    return entry(attributes, initial_size);
}

HRESULT WINAPI MFCreateMediaType(IMFMediaType** type) {
    static const BoundEntryPoint<decltype(&MFCreateMediaType)> entry(mfplat(), "MFCreateMediaType");
    return entry(type);
}

HRESULT WINAPI MFTEnumEx(GUID category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* input_type,
                         const MFT_REGISTER_TYPE_INFO* output_type, IMFActivate*** activates, UINT32* count) {
    static const BoundEntryPoint<decltype(&MFTEnumEx)> entry(mfplat(), "MFTEnumEx");
    return entry(category, flags, input_type, output_type, activates, count);
}

HRESULT WINAPI MFCreateSample(IMFSample** sample) {
    static const BoundEntryPoint<decltype(&MFCreateSample)> entry(mfplat(), "MFCreateSample");
    return entry(sample);
}

HRESULT WINAPI MFCreateMemoryBuffer(DWORD max_length, IMFMediaBuffer** buffer) {
    static const BoundEntryPoint<decltype(&MFCreateMemoryBuffer)> entry(mfplat(), "MFCreateMemoryBuffer");
    return entry(max_length, buffer);
}

HRESULT WINAPI MFCreateDXGIDeviceManager(UINT* reset_token, IMFDXGIDeviceManager** manager) {
    static const BoundEntryPoint<decltype(&MFCreateDXGIDeviceManager)> entry(mfplat(), "MFCreateDXGIDeviceManager");
    return entry(reset_token, manager);
}

HRESULT WINAPI MFCreateDXGISurfaceBuffer(REFIID riid, IUnknown* surface, UINT subresource_index,
                                         BOOL bottom_up_when_linear, IMFMediaBuffer** buffer) {
    static const BoundEntryPoint<decltype(&MFCreateDXGISurfaceBuffer)> entry(mfplat(), "MFCreateDXGISurfaceBuffer");
    return entry(riid, surface, subresource_index, bottom_up_when_linear, buffer);
}

HRESULT WINAPI MFEnumDeviceSources(IMFAttributes* attributes, IMFActivate*** sources, UINT32* count) {
    static const BoundEntryPoint<decltype(&MFEnumDeviceSources)> entry(mf(), "MFEnumDeviceSources");
    return entry(attributes, sources, count);
}

HRESULT WINAPI MFCreateSourceReaderFromMediaSource(IMFMediaSource* source, IMFAttributes* attributes,
                                                   IMFSourceReader** reader) {
    static const BoundEntryPoint<decltype(&MFCreateSourceReaderFromMediaSource)> entry(
        mfreadwrite(), "MFCreateSourceReaderFromMediaSource");
    return entry(source, attributes, reader);
}

#endif
