#include "platform/profile/kept_connections.h"

#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace merl::kept_connections {

namespace {

struct Kept {
  sqlite3* handle = nullptr;
  Opened opened;
};

// The kept connections, by file. Never destroyed: a NamedProfile may end during exit, after
// every destructor of static objects has run.
struct Keeper {
  std::mutex lock;
  std::map<std::string, Kept> byFile;  // under lock
  bool ending = false;                 // under lock: the process is exiting, keep nothing more

  // Closes every kept connection; the lock is held.
  void closeAll() {
    for (auto& [file, kept] : byFile) sqlite3_close_v2(kept.handle);
    byFile.clear();
  }
};

Keeper& keeper() {
  static Keeper* const instance = [] {
    auto* made = new Keeper;
    // Before fork() the connections are closed and the lock is held, so that the child inherits
    // neither a connection nor SQLite's record of the locks its parent holds on the files (a
    // child that opened the same file would take that record for its own).
    ::pthread_atfork(
        [] {
          keeper().lock.lock();
          keeper().closeAll();
        },
        [] { keeper().lock.unlock(); }, [] { keeper().lock.unlock(); });
    // At exit the connections are closed, as each was when its NamedProfile ended: the last
    // close of a store folds its write-ahead log back into the file.
    std::atexit([] {
      std::lock_guard<std::mutex> held(keeper().lock);
      keeper().ending = true;
      keeper().closeAll();
    });
    return made;
  }();
  return *instance;
}

bool sameFile(const Opened& a, const Opened& b) {
  return a.device == b.device && a.inode == b.inode && a.process == b.process;
}

}  // namespace

bool identify(const std::filesystem::path& file, Opened& opened) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return false;
  opened = {status.st_dev, status.st_ino, ::getpid()};
  return true;
}

sqlite3* take(const std::filesystem::path& file, Opened& opened) {
  Keeper& all = keeper();
  Kept kept;
  {
    std::lock_guard<std::mutex> held(all.lock);
    auto found = all.byFile.find(file.string());
    if (found == all.byFile.end()) return nullptr;
    kept = found->second;
    all.byFile.erase(found);
  }
  Opened now;
  if (identify(file, now) && sameFile(now, kept.opened)) {
    opened = kept.opened;
    return kept.handle;
  }
  sqlite3_close_v2(kept.handle);
  return nullptr;
}

void keep(const std::filesystem::path& file, sqlite3* handle, const Opened& opened) {
  Keeper& all = keeper();
  if (opened.process == ::getpid()) {
    std::lock_guard<std::mutex> held(all.lock);
    if (!all.ending && all.byFile.emplace(file.string(), Kept{handle, opened}).second) return;
  }
  sqlite3_close_v2(handle);
}

}  // namespace merl::kept_connections
