#pragma once
// The signed-on host-server connections of the process, one per system name, kept until the
// process ends (a DdmGlobal singleton).
//
// Threads: the first request for a system signs on while other systems' connections stay
// usable; a second thread asking for the same system meanwhile waits for that sign-on and gets
// its connection.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class HostServerConnection;

class HostServerConnectionPool {
 public:
  // Registers cleanupAtExit with the process's exit routines (message 183 when that fails; the
  // pool works on without it).
  HostServerConnectionPool();
  // Deletes the connections that are left.
  ~HostServerConnectionPool();
  HostServerConnectionPool(const HostServerConnectionPool&) = delete;
  HostServerConnectionPool& operator=(const HostServerConnectionPool&) = delete;

  // The pooled connection of the system, made (and so signed on) on first use. A sign-on that
  // throws adds nothing, and its exception propagates; the next call tries again. The connection
  // stays valid until the pool deletes it at process exit.
  HostServerConnection* connectionFor(const std::string& systemName);

  // Deletes every pooled connection and removes it from the pool (each ends its session).
  void deleteConnections();
  // The exit routine: deleteConnections on the pool that registered it, while that exists.
  static void cleanupAtExit();

 private:
  // One system's place in the pool; its lock is held while the system signs on.
  struct Slot {
    std::mutex lock;  // guards connection
    std::unique_ptr<HostServerConnection> connection;
  };

  std::mutex lock_;  // guards slots_ (not the connections in them)
  std::map<std::string, std::shared_ptr<Slot>> slots_;

  // The pool that the exit routine cleans; cleared when it goes first.
  static std::atomic<HostServerConnectionPool*> registered_;
};
