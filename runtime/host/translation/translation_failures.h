#pragma once
// Throwing the translation manager's exceptions: each is located in the manager's source with
// the given line and function, and its text goes to the error log before it is thrown.

#include "platform/base/i_exception.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"

namespace wvcc {

inline constexpr const char* kTranslationSource = "DDMXLATE";

template <class E>
[[noreturn]] void throwLogged(E exception, unsigned long line, const char* function) {
  exception.addLocation({kTranslationSource, function, line});
  if (ErrorLog* log = DdmGlobal::errorLog()) log->write(exception.text());
  throw exception;
}

}  // namespace wvcc
