#pragma once
// Linux stand-in for Media Foundation's attribute stores and capture-device enumeration, as far
// as the library calls them.

#include "platform/win32/com.hpp"

inline constexpr HRESULT MF_E_ATTRIBUTENOTFOUND = hresult_of(0xC00D36E6u);
inline constexpr HRESULT MF_E_INVALIDTYPE = hresult_of(0xC00D36BDu);

struct IMFAttributes : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID key, LPWSTR* value,
                                                         UINT32* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID key, REFGUID value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGUID(REFGUID key, GUID* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID key, UINT64* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID key, UINT32 value) = 0;

    // Declared for transforms after the first fakes were written: an object that does not
    // implement one answers E_NOTIMPL, which the library treats as the failure it is.
    virtual HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID, UINT32*) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID, UINT32*) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE GetBlob(REFGUID, UINT8*, UINT32, UINT32*) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE GetAllocatedBlob(REFGUID, UINT8**, UINT32*) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID, REFIID, LPVOID*) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID, UINT64) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE SetBlob(REFGUID, const UINT8*, UINT32) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID, IUnknown*) { return E_NOTIMPL; }
};

struct IMFActivate : IMFAttributes {
    virtual HRESULT STDMETHODCALLTYPE ActivateObject(REFIID riid, void** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE ShutdownObject() = 0;
};

HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT32 initial_size);
HRESULT MFEnumDeviceSources(IMFAttributes* attributes, IMFActivate*** sources, UINT32* count);

inline constexpr GUID MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE = {
    0xc60ac5fe, 0x252a, 0x478f, {0xa0, 0xef, 0xbc, 0x8f, 0xa5, 0xf7, 0xca, 0xd3}};
inline constexpr GUID MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID = {
    0x8ac3587a, 0x4ae7, 0x42d8, {0x99, 0xe0, 0x0a, 0x60, 0x13, 0xee, 0xf9, 0x0f}};
inline constexpr GUID MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK = {
    0x58f0aad8, 0x22bf, 0x4f8a, {0xbb, 0x3d, 0xd2, 0xc4, 0x97, 0x8c, 0x6e, 0x2f}};
inline constexpr GUID MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME = {
    0x60d0e559, 0x52f8, 0x4fa2, {0xbb, 0xce, 0xac, 0xdb, 0x34, 0xa8, 0xec, 0x01}};
