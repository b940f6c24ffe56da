#include "core/fault.hpp"

namespace tavrinel {

void raise_fault(const char* what) { throw Fault(what); }

}  // namespace tavrinel
