#pragma once
// The run-time library's process-wide singletons.
//
// Each accessor creates its object on first use and returns the same object afterwards; creation
// is thread-safe. A failed creation returns null. The singletons are deleted together, in a fixed
// order with the error log last, when the library's last user goes (static termination).

#include <atomic>

#include "runtime/host/api/wvcc_types.h"

class ErrorLog;
class ReturnCodeMapper;
class TranslationManager;
class ServerProtocolTable;

class GWQCWVC9_API DdmGlobal {
 public:
  static ReturnCodeMapper* returnCodeMapper();
  static ErrorLog* errorLog();
  // Throws what the translation manager's constructor throws (no conversion library).
  static TranslationManager* translationManager();
  static ServerProtocolTable* serverProtocolTable();

  // The library's static initialisation and termination count its users through these.
  DdmGlobal();
  ~DdmGlobal();
  static void initCounter();

 private:
  static void releaseAll();
};
