/* A fake of Media Foundation's platform DLL for the scripted-runtime mechanism: its file name and
 * its real MFStartup entry point (HRESULT MFStartup(ULONG version, DWORD flags), both 32-bit on
 * 64-bit Windows), forwarded to the test's script. */
#include "scripted_runtime.h"

#if defined(_WIN32)
#  define FAKE_EXPORT __declspec(dllexport)
#else
#  define FAKE_EXPORT __attribute__((visibility("default")))
#endif

static void* g_context;
static TavrinelScriptedCall g_call;

FAKE_EXPORT void tavrinel_scripted_runtime_attach(void* context, TavrinelScriptedCall call) {
    g_context = context;
    g_call = call;
}

static int32_t forward(const char* entry, const void* const* args, uint32_t count) {
    return g_call != 0 ? g_call(g_context, entry, args, count) : TAVRINEL_SCRIPTED_RUNTIME_UNATTACHED;
}

FAKE_EXPORT int32_t MFStartup(uint32_t version, uint32_t flags) {
    const void* args[] = {&version, &flags};
    return forward("MFStartup", args, 2);
}
