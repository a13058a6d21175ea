// Test helper program: opens the remote-operation connection of LOCATION through the
// process-wide connection table, signed on as USER with PASSWORD, and ends by returning from
// main, so that what runs at process exit has to end the conversation.
//
//   roc_exit_probe LOCATION USER PASSWORD      exit status 0 when the connection was opened

#include <memory>

#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/roc/roc_connection_table.h"
#include "runtime/host/security/security_manager.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::shared_ptr<SecurityManager> security = DdmGlobal::securMgr();
  RocConnectionTable* table = DdmGlobal::rocConnectionTable();
  if (!security || !table) return 1;
  security->setUserPwd(argv[1], argv[2], argv[3]);
  try {
    table->connectionFor(argv[1]);
  } catch (...) {
    return 1;
  }
  return 0;
}
