#pragma once
// Linux stand-in for the Windows Runtime's entry points (roapi.h, winstring.h) and the Windows
// types its interfaces speak, as far as the library calls them: string references, apartment
// initialisation and activation factories by class name.

#include "platform/win32/runtime_object.hpp"

// The Windows Runtime's boolean: one byte, 0 or 1.
using boolean = unsigned char;

// The caller-owned storage of a string reference; the reference lives as long as it and the text.
struct HSTRING_HEADER {
    union {
        void* Reserved1;
        char Reserved2[24];
    } Reserved;
};
static_assert(sizeof(HSTRING_HEADER) == 24);

// A reference to `length` units of `text`, which must end with a NUL unit and outlive the header.
HRESULT WindowsCreateStringReference(PCWSTR text, UINT32 length, HSTRING_HEADER* header, HSTRING* string);
// The units of a string and their count; an empty string (NULL) gives "".
PCWSTR WindowsGetStringRawBuffer(HSTRING string, UINT32* length);

enum RO_INIT_TYPE : std::int32_t { RO_INIT_SINGLETHREADED = 0, RO_INIT_MULTITHREADED = 1 };

HRESULT RoInitialize(RO_INIT_TYPE type);
// Leaves the apartment one successful RoInitialize entered (CoUninitialize, as wine's combase does).
void RoUninitialize();
HRESULT RoGetActivationFactory(HSTRING class_id, REFIID iid, void** factory);
