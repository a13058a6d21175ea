#include "runtime/host/conversation/connection_table.h"

#include <cstdlib>
#include <set>
#include <string>

#include "runtime/host/frame/message_text.h"

namespace wvcc {

namespace {

constexpr unsigned long kExitRegistrationFailed = 183;

// The tables alive in the process, whose connections the exit routine ends; never destroyed, so
// that the exit routine can still reach it.
struct LiveTables {
  std::mutex lock;  // guards tables and registered
  std::set<EndedAtExit*> tables;
  bool registered = false;
};

LiveTables& liveTables() {
  static auto* live = new LiveTables;
  return *live;
}

// Holds the list's lock throughout, so that a table being destroyed meanwhile waits until its
// connections are ended rather than going from under the routine.
void endAllAtExit() {
  LiveTables& live = liveTables();
  std::lock_guard guard(live.lock);
  for (EndedAtExit* table : live.tables) table->shutdown();
}

}  // namespace

EndedAtExit::EndedAtExit() {
  LiveTables& live = liveTables();
  std::lock_guard guard(live.lock);
  live.tables.insert(this);
  if (live.registered) return;
  if (const int result = std::atexit(endAllAtExit); result != 0)
    logMessageText(kExitRegistrationFailed, std::to_string(result).c_str());
  else
    live.registered = true;
}

EndedAtExit::~EndedAtExit() { leaveExitRoutine(); }

void EndedAtExit::leaveExitRoutine() {
  LiveTables& live = liveTables();
  std::lock_guard guard(live.lock);
  live.tables.erase(this);
}

}  // namespace wvcc
