#pragma once
// Linux stand-in for Media Foundation's start-up, media types, media sources, samples and their
// buffers, and the source reader, as far as the library calls them.

#include "platform/win32/media_foundation.hpp"

using LONGLONG = std::int64_t;

inline constexpr HRESULT MF_E_NO_MORE_TYPES = hresult_of(0xC00D36B9u);
inline constexpr HRESULT MF_E_SHUTDOWN = hresult_of(0xC00D3E85u);
inline constexpr HRESULT MF_E_INVALIDREQUEST = hresult_of(0xC00D36B2u);
inline constexpr HRESULT MF_E_HW_MFT_FAILED_START_STREAMING = hresult_of(0xC00D3704u);

inline constexpr ULONG MF_VERSION = 0x20070;
inline constexpr DWORD MFSTARTUP_FULL = 0;

HRESULT MFStartup(ULONG version, DWORD flags);
HRESULT MFShutdown();

struct IMFMediaType : IMFAttributes {};

HRESULT MFCreateMediaType(IMFMediaType** type);

struct IMFMediaSource : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
};
inline constexpr IID IID_IMFMediaSource = {
    0x279a808d, 0xaec7, 0x40c8, {0x9c, 0x6b, 0xa6, 0xb4, 0x92, 0xc7, 0x8a, 0x66}};

struct IMFMediaBuffer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Lock(BYTE** buffer, DWORD* max_length, DWORD* current_length) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;

    // Declared for transforms after the first fakes were written; E_NOTIMPL unless implemented.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD*) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD*) { return E_NOTIMPL; }
};
inline constexpr IID IID_IMFMediaBuffer = {
    0x045fa593, 0x8799, 0x42b8, {0xbc, 0x8d, 0x89, 0x68, 0xc6, 0x45, 0x35, 0x07}};

struct IMF2DBuffer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Lock2D(BYTE** scanline0, LONG* pitch) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock2D() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContiguousLength(DWORD* length) = 0;
};
inline constexpr IID IID_IMF2DBuffer = {
    0x7dc9d5f9, 0x9ed9, 0x44ec, {0x9b, 0xbf, 0x06, 0x00, 0xbb, 0x58, 0x9f, 0xbb}};

enum MF2DBuffer_LockFlags : std::int32_t {
    MF2DBuffer_LockFlags_Read = 0x1,
    MF2DBuffer_LockFlags_Write = 0x2,
    MF2DBuffer_LockFlags_ReadWrite = 0x3,
};

struct IMF2DBuffer2 : IMF2DBuffer {
    virtual HRESULT STDMETHODCALLTYPE Lock2DSize(MF2DBuffer_LockFlags flags, BYTE** scanline0,
                                                 LONG* pitch, BYTE** buffer_start,
                                                 DWORD* buffer_length) = 0;
};
inline constexpr IID IID_IMF2DBuffer2 = {
    0x33ae5ea6, 0x4316, 0x436f, {0x8d, 0xdd, 0xd7, 0x3d, 0x22, 0xf8, 0x29, 0xec}};

struct IMFSample : IMFAttributes {
    virtual HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) = 0;

    // Declared for transforms after the first fakes were written; E_NOTIMPL unless implemented.
    virtual HRESULT STDMETHODCALLTYPE GetSampleFlags(DWORD*) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE SetSampleFlags(DWORD) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE GetSampleTime(LONGLONG*) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE SetSampleTime(LONGLONG) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE GetSampleDuration(LONGLONG*) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE SetSampleDuration(LONGLONG) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD*) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE ConvertToContiguousBuffer(IMFMediaBuffer**) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer*) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE RemoveAllBuffers() { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE GetTotalLength(DWORD*) { return E_NOTIMPL; }
};
inline constexpr IID IID_IMFSample = {
    0xc40a00f2, 0xb93a, 0x4d80, {0xae, 0x8c, 0x5a, 0x1c, 0x63, 0x4f, 0x58, 0xe4}};

inline constexpr DWORD MF_SOURCE_READER_FIRST_VIDEO_STREAM = 0xFFFFFFFC;
enum MF_SOURCE_READER_FLAG : DWORD {
    MF_SOURCE_READERF_ERROR = 0x1,
    MF_SOURCE_READERF_ENDOFSTREAM = 0x2,
    MF_SOURCE_READERF_STREAMTICK = 0x100,
};

struct IMFSourceReader : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetNativeMediaType(DWORD stream, DWORD type_index,
                                                         IMFMediaType** type) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentMediaType(DWORD stream, IMFMediaType** type) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurrentMediaType(DWORD stream, DWORD* reserved,
                                                          IMFMediaType* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReadSample(DWORD stream, DWORD control_flags,
                                                 DWORD* actual_stream, DWORD* stream_flags,
                                                 LONGLONG* timestamp, IMFSample** sample) = 0;
};

HRESULT MFCreateSourceReaderFromMediaSource(IMFMediaSource* source, IMFAttributes* attributes,
                                            IMFSourceReader** reader);

inline constexpr GUID MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING = {
    0xfb394f3d, 0xccf1, 0x42ee, {0xbb, 0xb3, 0xf9, 0xb8, 0x45, 0xd5, 0x68, 0x1d}};
inline constexpr GUID MF_MT_MAJOR_TYPE = {
    0x48eba18e, 0xf8c9, 0x4687, {0xbf, 0x11, 0x0a, 0x74, 0xc9, 0xf9, 0x6a, 0x8f}};
inline constexpr GUID MF_MT_SUBTYPE = {
    0xf7e34c9a, 0x42e8, 0x4714, {0xb7, 0x4b, 0xcb, 0x29, 0xd7, 0x2c, 0x35, 0xe5}};
inline constexpr GUID MF_MT_FRAME_SIZE = {
    0x1652c33d, 0xd6b2, 0x4012, {0xb8, 0x34, 0x72, 0x03, 0x08, 0x49, 0xa3, 0x7d}};
inline constexpr GUID MFMediaType_Video = {
    0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// Video subtypes: the FOURCC or D3DFORMAT code in the first field of the base GUID.
inline constexpr GUID MFVideoFormat_NV12 = {
    0x3231564e, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr GUID MFVideoFormat_RGB32 = {
    0x00000016, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr GUID MFVideoFormat_YUY2 = {
    0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
