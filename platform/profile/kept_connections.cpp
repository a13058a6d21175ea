#include "platform/profile/kept_connections.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/base/process_wide.h"

namespace merl::kept_connections {

struct [[gnu::visibility("default")]] KeptConnection {
  sqlite3* handle = nullptr;
  Opened opened;
};

// The process's connections (processWide, so that every library of the process counts into one
// record and a fork waits for all of them). Never destroyed: a NamedProfile may end during exit,
// after every destructor of static objects has run.
struct [[gnu::visibility("default")]] Keeper {
  std::mutex lock;
  // Signalled when a use ends and when a fork is over.
  std::condition_variable changed;
  std::map<std::string, KeptConnection> idle;  // under lock: by file
  std::vector<Use*> inUse;                     // under lock
  // Under lock: the files of the uses that the fork which made this process found counted, and
  // their connections, left alone (kept here only so that they stay reachable).
  std::set<std::string> crossedFiles;
  std::vector<sqlite3*> crossedHandles;
  std::uint64_t numbered = 0;  // under lock: the connection numbers given out
  bool forking = false;        // under lock: a fork waits for the uses of other threads
  bool ending = false;         // under lock: the process is exiting, keep nothing more
  std::chrono::milliseconds forkWait = kForkWait;  // under lock
  std::once_flag handlersInstalled;

  bool heldBy(pthread_t thread) const {
    return std::any_of(inUse.begin(), inUse.end(),
                       [&](const Use* use) { return ::pthread_equal(use->thread_, thread) != 0; });
  }
  bool onlyHeldBy(pthread_t thread) const {
    return std::all_of(inUse.begin(), inUse.end(),
                       [&](const Use* use) { return ::pthread_equal(use->thread_, thread) != 0; });
  }

  // Closes every idle connection; the lock is held.
  void closeIdle() {
    for (auto& [file, kept] : idle) sqlite3_close_v2(kept.handle);
    idle.clear();
  }

  // Before fork(): waits, bounded, until no other thread uses a connection, and closes the idle
  // ones. The lock stays held through the fork, so that the child finds the record whole.
  static void prepareFork() {
    Keeper& all = processWide<Keeper>();
    std::unique_lock held(all.lock);
    all.forking = true;
    const pthread_t self = ::pthread_self();
    all.changed.wait_for(held, all.forkWait, [&] { return all.onlyHeldBy(self); });
    all.closeIdle();
    held.release();
  }

  static void parentAfterFork() {
    Keeper& all = processWide<Keeper>();
    all.forking = false;
    all.lock.unlock();
    all.changed.notify_all();
  }

  // The uses still counted are the forking thread's own, or ones the wait gave up on: their
  // connections are the parent's.
  static void childAfterFork() {
    Keeper& all = processWide<Keeper>();
    // Threads of the parent that waited on it are not in the child: it starts afresh.
    new (&all.changed) std::condition_variable;
    for (Use* use : all.inUse) {
      use->crossed_ = true;
      all.crossedFiles.insert(use->file_);
    }
    all.inUse.clear();
    all.forking = false;
    all.lock.unlock();
  }

  // At exit the connections are closed, as each was when its NamedProfile ended: the last close
  // of a store folds its write-ahead log back into the file.
  static void closeAtExit() {
    Keeper& all = processWide<Keeper>();
    std::lock_guard held(all.lock);
    all.ending = true;
    all.closeIdle();
  }
};

namespace {

Keeper& keeper() {
  Keeper& all = processWide<Keeper>();
  std::call_once(all.handlersInstalled, [] {
    ::pthread_atfork(Keeper::prepareFork, Keeper::parentAfterFork, Keeper::childAfterFork);
    std::atexit(Keeper::closeAtExit);
  });
  return all;
}

bool fileIdentity(const std::string& file, dev_t& device, ino_t& inode) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return false;
  device = status.st_dev;
  inode = status.st_ino;
  return true;
}

}  // namespace

Use::Use(const std::filesystem::path& file) : file_(file.string()), thread_(::pthread_self()) {
  Keeper& all = keeper();
  std::unique_lock held(all.lock);
  // A thread that uses a connection already goes on, so that the fork's wait for it can end.
  all.changed.wait(held, [&] { return !all.forking || all.heldBy(thread_); });
  crossed_ = all.crossedFiles.count(file_) != 0;
  all.inUse.push_back(this);
}

Use::~Use() {
  Keeper& all = keeper();
  {
    std::lock_guard held(all.lock);
    std::erase(all.inUse, this);
  }
  all.changed.notify_all();
}

void Use::identify(Opened& opened) const {
  if (!fileIdentity(file_, opened.device, opened.inode)) opened.device = opened.inode = 0;
  Keeper& all = keeper();
  std::lock_guard held(all.lock);
  opened.connection = ++all.numbered;
}

sqlite3* Use::take(Opened& opened) {
  if (crossed_) return nullptr;
  Keeper& all = keeper();
  KeptConnection kept;
  {
    std::lock_guard held(all.lock);
    auto found = all.idle.find(file_);
    if (found == all.idle.end()) return nullptr;
    kept = found->second;
    all.idle.erase(found);
  }
  dev_t device = 0;
  ino_t inode = 0;
  if (fileIdentity(file_, device, inode) && device == kept.opened.device &&
      inode == kept.opened.inode) {
    opened = kept.opened;
    return kept.handle;
  }
  sqlite3_close_v2(kept.handle);
  return nullptr;
}

void Use::end(sqlite3* handle, const Opened& opened, bool idle) {
  if (handle == nullptr) return;
  Keeper& all = keeper();
  {
    std::lock_guard held(all.lock);
    if (crossed_) {
      all.crossedHandles.push_back(handle);
      return;
    }
    // A connection that was never fully set up, or whose file could not be read, is not kept.
    if (idle && opened.inode != 0 && !all.ending &&
        all.idle.emplace(file_, KeptConnection{handle, opened}).second)
      return;
  }
  sqlite3_close_v2(handle);
}

namespace testing {

void setForkWait(std::chrono::milliseconds wait) {
  Keeper& all = keeper();
  std::lock_guard held(all.lock);
  all.forkWait = wait;
}

}  // namespace testing

}  // namespace merl::kept_connections
