#pragma once
// The process's connections of one kind, one per host location (compared exactly), each opened
// on its first use and kept until the process ends or the table goes. Every table is ended
// through the process's exit routines too, so each connection ends its host session once.
//
// A connection whose transport was given up after a failed send or receive (lost()) leaves the
// table: the next call for its location opens a new one. A process owns only the connections it
// opened: in a child made by fork(), the parent's are closed (closeInherited: no end request, no
// shutdown) and left to the parent, never ended nor handed out; the child opens its own.
//
// Thread safety: the table's list has its own lock; a location's connection is opened by one
// thread while other callers for that location wait for it (other locations do not wait). A
// caller keeps the connection it was handed usable even when the table lets go of it meanwhile;
// the connection then ends when the caller lets go. Ending the table never waits for an opening
// (a sign-on may wait for the user): a connection opened meanwhile is its caller's alone. The
// connections serialise their own exchanges.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace wvcc {

// What the exit routine and a fork see of a table.
class EndedAtExit {
 public:
  EndedAtExit(const EndedAtExit&) = delete;
  EndedAtExit& operator=(const EndedAtExit&) = delete;

  // Ends and removes every connection of the table (each once).
  virtual void shutdown() = 0;

  // Around fork(): the table's locks are held before it (lockForFork) and let go after it, in
  // the parent as they were (unlockAfterFork), in the child once the parent's connections are
  // forgotten (forgetInherited).
  virtual void lockForFork() = 0;
  virtual void unlockAfterFork() = 0;
  virtual void forgetInherited() = 0;

 protected:
  // Registers the table with the process's exit routine (registered once per process; a failed
  // registration logs message 183 and is tried again by the next table).
  EndedAtExit();
  virtual ~EndedAtExit();
  // Unregisters the table (waiting for a running exit routine); a table calls it first when it
  // goes, before it ends its connections. Calling it again does nothing.
  void leaveExitRoutine();

  // Keeps what a forked child inherited for the rest of the process, so that it never ends
  // there: the parent's connections, and their slots, whose opening a thread of the parent may
  // have held.
  static void keepInherited(std::shared_ptr<void> inherited);
};

template <class Connection>
class ConnectionTable : public EndedAtExit {
 public:
  ConnectionTable() = default;
  ~ConnectionTable() override {
    leaveExitRoutine();
    shutdown();
  }

  // The location's connection, opened now (Connection(location)) when the location has none or
  // its connection is lost, which may prompt for the user id and password. What the opening
  // throws goes to the caller and leaves the table as it was, so the next call tries again.
  std::shared_ptr<Connection> connectionFor(const std::string& location) {
    std::shared_ptr<Slot> slot;
    {
      std::lock_guard guard(lock_);
      auto& entry = slots_[location];
      if (!entry) entry = std::make_shared<Slot>();
      slot = entry;
    }
    if (auto open = slot->usable()) return open;
    // A lost connection goes with its last holder, outside the locks (its end may wait on the
    // host).
    std::shared_ptr<Connection> lost;
    // Opening may prompt the user and wait on the host: only this location's callers wait for it.
    std::lock_guard opening(slot->opening);
    if (auto open = slot->usable()) return open;
    auto made = std::make_shared<Connection>(location.c_str());
    std::lock_guard guard(slot->lock);
    lost = std::exchange(slot->connection, made);
    return made;
  }

  void shutdown() override {
    std::map<std::string, std::shared_ptr<Slot>> taken;
    {
      std::lock_guard guard(lock_);
      taken.swap(slots_);
    }
    for (auto& [location, slot] : taken) {
      std::shared_ptr<Connection> connection;
      {
        std::lock_guard guard(slot->lock);
        connection.swap(slot->connection);
      }
      connection.reset();  // ends the session outside the slot's lock, unless a caller holds it
    }
  }

  void lockForFork() override {
    lock_.lock();
    for (auto& [location, slot] : slots_) slot->lock.lock();
  }

  void unlockAfterFork() override {
    for (auto& [location, slot] : slots_) slot->lock.unlock();
    lock_.unlock();
  }

  void forgetInherited() override {
    for (auto& [location, slot] : slots_) {
      if (slot->connection) slot->connection->closeInherited();
      slot->lock.unlock();
      keepInherited(std::move(slot));
    }
    slots_.clear();
    lock_.unlock();
  }

  // The number of open connections (lost ones included).
  std::size_t size() const {
    std::size_t open = 0;
    std::vector<std::shared_ptr<Slot>> slots;
    {
      std::lock_guard guard(lock_);
      for (const auto& [location, slot] : slots_) slots.push_back(slot);
    }
    for (auto& slot : slots) open += slot->get() != nullptr;
    return open;
  }

 private:
  struct Slot {
    std::mutex opening;  // held while the connection is opened
    std::mutex lock;     // guards connection; never held for longer than a copy
    std::shared_ptr<Connection> connection;

    std::shared_ptr<Connection> get() {
      std::lock_guard guard(lock);
      return connection;
    }
    // The connection unless it is lost.
    std::shared_ptr<Connection> usable() {
      std::shared_ptr<Connection> open = get();
      return open && !open->lost() ? open : nullptr;
    }
  };

  mutable std::mutex lock_;  // guards slots_ (not the connections in them)
  std::map<std::string, std::shared_ptr<Slot>> slots_;
};

}  // namespace wvcc
