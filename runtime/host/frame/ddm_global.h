#pragma once
// The run-time library's process-wide singletons.
//
// Each accessor creates its object on first use and returns the same object afterwards; creation
// is thread-safe. A failed creation returns null. The singletons live until the process ends:
// other threads may still use them while it ends. When the library's last user goes (static
// termination), the connection tables end their connections and the error log its logging,
// last.

#include <atomic>
#include <memory>

#include "runtime/host/api/wvcc_types.h"

class DdmConversationPool;
class ErrorLog;
class HostServerConnectionPool;
class ReturnCodeMapper;
class RocConnectionTable;
class TranslationManager;
class ServerProtocolTable;
class SecurityManager;
class AliasManager;

class DdmGlobal {
 public:
  static ReturnCodeMapper* returnCodeMapper();
  static ErrorLog* errorLog();
  // The remote-operation connections, one per APPC location.
  static RocConnectionTable* rocConnectionTable();
  // Throws what the translation manager's constructor throws (no conversion library).
  static TranslationManager* translationManager();
  static ServerProtocolTable* serverProtocolTable();
  // The keeper of the RST files; it lives as long as the library. Exported.
  GWQCWVC9_API static AliasManager* aliasMgr();
  static HostServerConnectionPool* hostServerConnectionPool();
  // The DDM conversations, one per location.
  static DdmConversationPool* ddmConversationPool();
  // The security manager, created anew when the logon file has changed since the last call (so
  // that edits by other processes are seen). The caller shares ownership: a manager that is
  // replaced meanwhile lives on until its last holder lets go. Null when it cannot be created.
  // Exported.
  GWQCWVC9_API static std::shared_ptr<SecurityManager> securMgr();

  // The library's static initialisation and termination count its users through these.
  DdmGlobal();
  ~DdmGlobal();
  static void initCounter();

 private:
  static void endAll();
};
