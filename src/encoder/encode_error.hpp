#pragma once
// The error every video and audio encoder backend reports.

#include "core/backend_error.hpp"

namespace tavrinel::encoder {

struct EncodeFamily;
using EncodeError = BackendError<EncodeFamily>;

}  // namespace tavrinel::encoder

namespace tavrinel {

template <>
std::string BackendError<encoder::EncodeFamily>::message() const;

}  // namespace tavrinel
