#pragma once
// The Windows.Foundation interfaces window capture speaks, which the mingw-w64 headers do not
// declare for C++: closing an object, asynchronous operations with their completion handlers, and
// typed event handlers. Declared from the documentation, for both builds. The parameterised
// interfaces are templates here; each instance's interface ID is pinned beside the types that
// instantiate it.

#include <cstdint>
#include <string>  // wide_text.hpp needs it

#include "platform/wide_text.hpp"
#include "platform/winrt.hpp"

namespace tavrinel::platform::decl {

// Windows.Foundation.IClosable: releases what the object holds before its last reference goes.
struct IClosable : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};
// {30D5A829-7FA4-4026-83BB-D75BAE4EA99E}
inline constexpr IID IID_IClosable = {0x30d5a829, 0x7fa4, 0x4026, {0x83, 0xbb, 0xd7, 0x5b, 0xae, 0x4e, 0xa9, 0x9e}};

// The token an event registration gives back.
struct EventRegistrationToken {
    std::int64_t value;
};
static_assert(sizeof(EventRegistrationToken) == 8);

enum class AsyncStatus : std::int32_t { Started = 0, Completed = 1, Canceled = 2, Error = 3 };

// The state every asynchronous operation shares.
struct IAsyncInfo : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* error) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};
// {00000036-0000-0000-C000-000000000046}
inline constexpr IID IID_IAsyncInfo = {0x00000036, 0x0000, 0x0000, {0xc0, 0, 0, 0, 0, 0, 0, 0x46}};

template <class Result>
struct IAsyncOperationCompletedHandler;

// Windows.Foundation.IAsyncOperation<Result>. Its completion handler may be set once; one set after
// the operation has completed is called at once.
template <class Result>
struct IAsyncOperation : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Completed(IAsyncOperationCompletedHandler<Result>* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(IAsyncOperationCompletedHandler<Result>** handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResults(Result* results) = 0;
};

// Windows.Foundation.AsyncOperationCompletedHandler<Result>: called once, on a thread of the
// system's, when the operation ends in any way.
template <class Result>
struct IAsyncOperationCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperation<Result>* operation, AsyncStatus status) = 0;
};

// Windows.Foundation.TypedEventHandler<Sender, Args>.
template <class Sender, class Args>
struct ITypedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(Sender* sender, Args* args) = 0;
};

// The generic interface IDs that the parameterised instances are derived from (the Windows
// Runtime's rule: SHA-1 over a fixed namespace ID and the instance's type signature).
// {9FC2B0BB-E446-44E2-AA61-9CAB8F636AF2}
inline constexpr IID kGenericAsyncOperation = {
    0x9fc2b0bb, 0xe446, 0x44e2, {0xaa, 0x61, 0x9c, 0xab, 0x8f, 0x63, 0x6a, 0xf2}};
// {FCDCF02C-E5D8-4478-915A-4D90B74B83A5}
inline constexpr IID kGenericAsyncOperationCompletedHandler = {
    0xfcdcf02c, 0xe5d8, 0x4478, {0x91, 0x5a, 0x4d, 0x90, 0xb7, 0x4b, 0x83, 0xa5}};
// {9DE1C534-6AE1-11E0-84E1-18A905BCC53F}
inline constexpr IID kGenericTypedEventHandler = {
    0x9de1c534, 0x6ae1, 0x11e0, {0x84, 0xe1, 0x18, 0xa9, 0x05, 0xbc, 0xc5, 0x3f}};

// Windows.Graphics.SizeInt32.
struct SizeInt32 {
    std::int32_t Width;
    std::int32_t Height;
};
static_assert(sizeof(SizeInt32) == 8);

}  // namespace tavrinel::platform::decl
