#pragma once
// Activation factories of Windows Runtime classes, asked of the system once per process and kept.
// Wine 10's combase leaves the class's registry key open at every activation of a registered class
// (dlls/combase/roapi.c: get_library_for_classid returns without closing it), so asking each time
// something is opened leaks a handle per call. Only agile factories are kept (any thread of any
// apartment may call them), and only those made in the multithreaded apartment, which is then kept
// alive (CoIncrementMTAUsage) so that no thread leaving it unloads the modules they live in. Of the
// failures only those are kept that will not change while the process runs: the class not
// registered (REGDB_E_CLASSNOTREG) or not available (CLASS_E_CLASSNOTAVAILABLE).

#include "platform/winrt.hpp"

namespace tavrinel::platform {

// RoGetActivationFactory for the class named by `length` units of `name` (NUL-terminated), as
// interface `iid`; a kept factory or failure answers without asking the system again. The calling
// thread must be in an apartment the first time.
HRESULT kept_activation_factory(const WCHAR* name, UINT32 length, REFIID iid, void** factory);

// Releases every kept factory and failure, then lets the multithreaded apartment end again. The
// Linux stand-in calls it whenever the classes it has registered change: that is another machine.
void forget_activation_factories();

}  // namespace tavrinel::platform
