#pragma once
// The process's connections of one kind, one per host location (compared exactly), each opened
// on its first use and kept until the process ends or the table goes. Every table is ended
// through the process's exit routines too, so each connection ends its host session once.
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
#include <vector>

namespace wvcc {

// What the exit routine sees of a table.
class EndedAtExit {
 public:
  EndedAtExit(const EndedAtExit&) = delete;
  EndedAtExit& operator=(const EndedAtExit&) = delete;

  // Ends and removes every connection of the table (each once).
  virtual void shutdown() = 0;

 protected:
  // Registers the table with the process's exit routine (registered once per process; a failed
  // registration logs message 183 and is tried again by the next table).
  EndedAtExit();
  virtual ~EndedAtExit();
  // Unregisters the table (waiting for a running exit routine); a table calls it first when it
  // goes, before it ends its connections. Calling it again does nothing.
  void leaveExitRoutine();
};

template <class Connection>
class ConnectionTable : public EndedAtExit {
 public:
  ConnectionTable() = default;
  ~ConnectionTable() override {
    leaveExitRoutine();
    shutdown();
  }

  // The location's connection, opened now (Connection(location)) when the location has none,
  // which may prompt for the user id and password. What the opening throws goes to the caller and
  // leaves the table as it was, so the next call tries again.
  std::shared_ptr<Connection> connectionFor(const std::string& location) {
    std::shared_ptr<Slot> slot;
    {
      std::lock_guard guard(lock_);
      auto& entry = slots_[location];
      if (!entry) entry = std::make_shared<Slot>();
      slot = entry;
    }
    if (auto open = slot->get()) return open;
    // Opening may prompt the user and wait on the host: only this location's callers wait for it.
    std::lock_guard opening(slot->opening);
    if (auto open = slot->get()) return open;
    auto made = std::make_shared<Connection>(location.c_str());
    std::lock_guard guard(slot->lock);
    slot->connection = made;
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

  // The number of open connections.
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
  };

  mutable std::mutex lock_;  // guards slots_ (not the connections in them)
  std::map<std::string, std::shared_ptr<Slot>> slots_;
};

}  // namespace wvcc
