#pragma once
// An entry point of a Windows DLL that the library binds at its first use instead of importing it
// at load time, for DLLs that not every edition of Windows has (Media Foundation's are missing
// from the N editions and from Server installs without the feature). A DLL imported at load time
// that is missing keeps the whole library from loading; one bound this way only makes its own
// calls fail. Missing, the entry point answers as Windows reports a module or a procedure that
// cannot be found, so every caller meets an ordinary failed call and never a loader exception.

#include "platform/com.hpp"
#include "platform/dyn_lib.hpp"

namespace tavrinel::platform {

// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND): the DLL is not on this machine.
inline constexpr HRESULT kModuleNotFound = static_cast<HRESULT>(0x8007007Eu);
// HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND): the DLL is there but lacks the entry point.
inline constexpr HRESULT kProcedureNotFound = static_cast<HRESULT>(0x8007007Fu);

// Whether a call failed because the DLL that serves it is not on this machine: the component is
// absent, which callers report as "no backend" rather than as a failure of the component.
inline bool is_module_missing(HRESULT result) { return result == kModuleNotFound; }

// A function of type Fn (answering an HRESULT) resolved once, when constructed, from a library
// that is kept loaded for as long as the entry point is used (an error: the library is missing,
// whatever the system's reason).
template <class Fn>
class BoundEntryPoint {
public:
    BoundEntryPoint(const DynLibResult& library, const char* name)
        : function_(library ? library->function<Fn>(name) : nullptr),
          missing_(library ? kProcedureNotFound : kModuleNotFound) {}

    template <class... Args>
    HRESULT operator()(Args... args) const {
        return function_ != nullptr ? function_(args...) : missing_;
    }

private:
    Fn function_;
    HRESULT missing_;
};

}  // namespace tavrinel::platform
