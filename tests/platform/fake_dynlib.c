/* A library for the DynLib test: one exported function. */
#if defined(_WIN32)
#  define FAKE_EXPORT __declspec(dllexport)
#else
#  define FAKE_EXPORT __attribute__((visibility("default")))
#endif

FAKE_EXPORT int tavrinel_fake_answer(int x) { return x * 2 + 1; }
