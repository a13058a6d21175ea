#pragma once
// Idle connections to settings stores, kept per database file so that a process opens each store
// once instead of once per NamedProfile.
//
// A connection is kept while no NamedProfile uses it, at most one per file; a NamedProfile takes it
// when it opens the same file and hands it back when it ends, so no two objects ever share one
// connection (their transactions stay apart, as between processes). A kept connection is given out
// only while the file at the path is still the one it was opened on: a store removed or replaced
// meanwhile is opened afresh. The kept connections are closed before fork() (a child must never
// use its parent's connections, nor inherit their lock state) and when the process exits.
// Thread-safe.

#include <sys/types.h>

#include <filesystem>

struct sqlite3;

namespace merl::kept_connections {

// The identity of an opened store file: device, inode and the process that opened it.
struct Opened {
  dev_t device = 0;
  ino_t inode = 0;
  pid_t process = 0;
};

// What `file` is now, opened by this process; false when it cannot be read.
bool identify(const std::filesystem::path& file, Opened& opened);

// A kept connection to `file` that is still connected to the file now at that path, with its
// identity; null when there is none. The caller owns it.
sqlite3* take(const std::filesystem::path& file, Opened& opened);

// Hands back a connection that is in no transaction and has no open statement: it is kept for the
// next take() of `file`, or closed when one is already kept, when it was opened by another process
// or when the process is ending.
void keep(const std::filesystem::path& file, sqlite3* handle, const Opened& opened);

}  // namespace merl::kept_connections
