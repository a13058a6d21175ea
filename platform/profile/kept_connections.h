#pragma once
// The connections of a process to its settings stores: each counted while a NamedProfile uses it,
// and kept idle between uses, per database file, so that a process opens each store once instead
// of once per NamedProfile.
//
// A connection is kept while no NamedProfile uses it, at most one per file; a NamedProfile takes it
// when it opens the same file and hands it back when it ends, so no two objects ever share one
// connection (their transactions stay apart, as between processes). A kept connection is given out
// only while the file at the path is still the one it was opened on: a store removed or replaced
// meanwhile is opened afresh. The kept connections are closed when the process exits.
//
// No connection crosses a fork(): SQLite forbids a child to use one its parent opened, and to open
// the same file beside one (the locks it records for the file would be taken for the child's
// own). Before fork() runs, the idle connections are closed, and the fork waits (at most
// kForkWait) until every connection that another thread uses has been handed back; a use begun
// meanwhile waits for the fork, unless its thread holds one already. Afterwards parent and child
// open their own. Should the wait end with a connection still in use (or the forking thread hold
// one itself), that connection is left alone in the child, never used nor closed there, and the
// child opens no connection to its file: such a use is refused (crossedFork()).
// Thread-safe. One record for the whole process, however many of its libraries hold this code.

#include <pthread.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

struct sqlite3;

namespace merl::kept_connections {

struct Keeper;

// How long fork() waits for the connections in use to come back: longer than a use waits for a
// store's write lock.
inline constexpr std::chrono::milliseconds kForkWait{35'000};

// The identity of an opened store file (device and inode; 0 when unknown) and the connection's
// number, unique in the process (0 until it is set up).
struct Opened {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t connection = 0;
};

// One use of a connection to a store file, counted from before the connection is opened or taken
// until it is handed back or closed (end()). Made and ended on one thread; a fork() waits for it
// (see the top).
class Use {
 public:
  // Counts the use; waits while a fork is being prepared, unless this thread counts a use already
  // (the fork then waits for that one).
  explicit Use(const std::filesystem::path& file);
  // Uncounts the use; end() must have run when a connection was taken or opened.
  ~Use();
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

  // Whether this use, or another of the file's, was counted when a fork made this process: then
  // nothing may be done with its connection, nor a connection opened to the file.
  bool crossedFork() const { return crossed_; }

  // The kept connection to the file, when one is still connected to the file now at the path,
  // with its identity; null when there is none (or the use crossed a fork). The caller owns it
  // until end().
  sqlite3* take(Opened& opened);

  // Numbers the connection opened for this use, once it is set up, and records what the file is
  // (nothing when it cannot be read: the connection is then never kept).
  void identify(Opened& opened) const;

  // Hands back the use's connection: kept for the next use of the file when `idle` (in no
  // transaction, no statement open) and the process is not exiting, else closed; a connection of
  // a use that crossed a fork is left as it is.
  void end(sqlite3* handle, const Opened& opened, bool idle);

 private:
  friend struct Keeper;
  std::string file_;
  pthread_t thread_;      // the thread that counts it
  bool crossed_ = false;  // set in the child of a fork that found it counted
};

namespace testing {

// Tests only: the fork's wait for connections in use (kForkWait unless set).
void setForkWait(std::chrono::milliseconds wait);

}  // namespace testing

}  // namespace merl::kept_connections
