#pragma once
// Turns one g++ warning off over the statements between TAVRINEL_GCC_WARNING_OFF("-W...") and
// TAVRINEL_GCC_WARNING_RESTORE, where that warning is shown false; each use says why. Other
// compilers get nothing (clang would warn of a g++-only warning name it does not know).

#if defined(__GNUC__) && !defined(__clang__)
#define TAVRINEL_GCC_PRAGMA(text) _Pragma(#text)
#define TAVRINEL_GCC_WARNING_OFF(warning) \
    _Pragma("GCC diagnostic push") TAVRINEL_GCC_PRAGMA(GCC diagnostic ignored warning)
#define TAVRINEL_GCC_WARNING_RESTORE _Pragma("GCC diagnostic pop")
#else
#define TAVRINEL_GCC_WARNING_OFF(warning)
#define TAVRINEL_GCC_WARNING_RESTORE
#endif
