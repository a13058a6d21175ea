// The configured APPC systems, asked of the APPC configuration library once per process.

#include "runtime/host/network/plu_list.h"

#include <cstring>
#include <mutex>
#include <optional>

#include "platform/base/load_by_name.h"
#include "outside/pnqappc32/pnqappc32.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/network/server_protocol_table.h"

namespace {

std::mutex pluListLock;  // guards pluList()

// Set by the first call, failure included. Never destroyed: conversations of other threads may
// still be made while the process ends.
std::optional<std::string>& pluList() {
  static auto* list = new std::optional<std::string>;
  return *list;
}

std::string queryConfiguredSystems() {
  // The library is unloaded again when this returns.
  merl::LoadedLibrary library("PNQAPPC32");
  if (!library.loaded()) return {};
  auto query = library.function<PnqappcQueryConfiguredSystemsFn>("PNQAPPC_QueryConfiguredSystems");
  auto cleanup = library.function<PnqappcCleanupFn>("PNQAPPC_Cleanup");
  if (!query || !cleanup) return {};

  char buffer[PNQAPPC_MAX_SYSTEMS * PNQAPPC_NAME_SIZE] = {};
  int count = 0;
  const int result = query(nullptr, &count, buffer);
  if (result != 0) {
    wvcc::logMessageText(204, "QueryConfiguredSystem", std::to_string(result).c_str());
    cleanup();
    return {};
  }
  // The buffer holds at most 32 names, whatever count the library reports; a name that fills
  // its whole entry has no terminating zero.
  if (count > PNQAPPC_MAX_SYSTEMS) count = PNQAPPC_MAX_SYSTEMS;
  std::string list;
  ServerProtocolTable* table = DdmGlobal::serverProtocolTable();
  for (int i = 0; i < count; ++i) {
    const char* entry = buffer + i * PNQAPPC_NAME_SIZE;
    const std::string name(entry, strnlen(entry, PNQAPPC_NAME_SIZE));
    if (name.empty()) continue;
    if (!list.empty()) list += ' ';
    list += name;
    if (table) table->set(name, "*SNA");
  }
  cleanup();
  return list;
}

}  // namespace

std::string WVCR_getPluList() {
  std::lock_guard guard(pluListLock);
  std::optional<std::string>& list = pluList();
  if (!list) list = queryConfiguredSystems();
  return *list;
}

namespace wvcc::testing {

void forgetPluList() {
  std::lock_guard guard(pluListLock);
  pluList().reset();
}

}  // namespace wvcc::testing
