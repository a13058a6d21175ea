#include "runtime/host/conversation/connection_table.h"

#include <pthread.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"
#include "runtime/host/frame/message_text.h"

namespace wvcc {

namespace {

constexpr unsigned long kExitRegistrationFailed = 183;

// The tables alive in the process, whose connections the exit routine ends and a fork holds;
// never destroyed, so that the exit routine can still reach it.
struct LiveTables {
  std::mutex lock;  // guards tables, registered and inherited
  std::set<EndedAtExit*> tables;
  bool registered = false;
  // What a forked child inherited (EndedAtExit::keepInherited).
  std::vector<std::shared_ptr<void>> inherited;
};

LiveTables& liveTables() {
  static auto* live = new LiveTables;
  return *live;
}

// Around fork(), the list's lock and every table's are held, so that the child finds them whole.
void prepareFork() {
  LiveTables& live = liveTables();
  live.lock.lock();
  for (EndedAtExit* table : live.tables) table->lockForFork();
}

void parentAfterFork() {
  LiveTables& live = liveTables();
  for (EndedAtExit* table : live.tables) table->unlockAfterFork();
  live.lock.unlock();
}

void childAfterFork() {
  LiveTables& live = liveTables();
  for (EndedAtExit* table : live.tables) table->forgetInherited();
  live.lock.unlock();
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
  if (const int result = std::atexit(endAllAtExit); result != 0) {
    logMessageText(kExitRegistrationFailed, std::to_string(result).c_str());
    return;
  }
  // Without them a forked child would end its parent's connections at its exit: like the exit
  // routine, they are registered again by the next table when this fails.
  if (const int result = ::pthread_atfork(prepareFork, parentAfterFork, childAfterFork);
      result != 0) {
    if (ErrorLog* log = DdmGlobal::errorLog())
      log->write("Registering the fork handlers of the connection tables failed with result " +
                 std::to_string(result) + ".");
    return;
  }
  live.registered = true;
}

EndedAtExit::~EndedAtExit() { leaveExitRoutine(); }

void EndedAtExit::keepInherited(std::shared_ptr<void> inherited) {
  // Called by the child's fork handler, which holds the list's lock.
  liveTables().inherited.push_back(std::move(inherited));
}

void EndedAtExit::leaveExitRoutine() {
  LiveTables& live = liveTables();
  std::lock_guard guard(live.lock);
  live.tables.erase(this);
}

}  // namespace wvcc
