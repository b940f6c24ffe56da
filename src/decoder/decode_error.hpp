#pragma once
// The error of every decode backend and decode session.

#include "core/backend_error.hpp"

namespace tavrinel::decoder {

struct DecodeFamily;
using DecodeError = BackendError<DecodeFamily>;

}  // namespace tavrinel::decoder

namespace tavrinel {

template <>
std::string BackendError<decoder::DecodeFamily>::message() const;

}  // namespace tavrinel
