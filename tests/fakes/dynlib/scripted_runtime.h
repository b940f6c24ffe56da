/* The boundary between a fake runtime library (a shared library of ours standing in for a DLL the
 * library loads at run time, exporting that DLL's real entry-point names) and the test process
 * that scripts it. The test hands the loaded library one function and its context through the
 * library's tavrinel_scripted_runtime_attach export; each entry point of the library then forwards
 * its name and the addresses of its arguments, in order, to that function and answers what it
 * answers. Plain C, so that the same library builds as a Linux .so and as a Windows DLL. */
#ifndef TAVRINEL_SCRIPTED_RUNTIME_H
#define TAVRINEL_SCRIPTED_RUNTIME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t (*TavrinelScriptedCall)(void* context, const char* entry, const void* const* args, uint32_t count);

/* What an entry point answers while nothing is attached: E_UNEXPECTED. */
#define TAVRINEL_SCRIPTED_RUNTIME_UNATTACHED ((int32_t)0x8000FFFFu)

/* The export every fake runtime library has; a null call detaches. */
typedef void (*TavrinelScriptedRuntimeAttach)(void* context, TavrinelScriptedCall call);
#define TAVRINEL_SCRIPTED_RUNTIME_ATTACH "tavrinel_scripted_runtime_attach"

#ifdef __cplusplus
}
#endif

#endif
