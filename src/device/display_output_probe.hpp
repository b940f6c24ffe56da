#pragma once
// Whether any display output can be reached through DXGI.

namespace tavrinel::device {

// Walks the adapters of a DXGI factory in order: true at the first whose output 0 exists; false
// when none has one or there is no factory.
bool some_adapter_has_an_output();

}  // namespace tavrinel::device
