#pragma once
// The connections whose signature the daemon still awaits, each by its peer's address, so that
// silent peers cannot take every place: when all places are taken, a new connection takes the
// place of the oldest connection of the address that holds the most. A host job that sends its
// signature at once therefore gets in however many silent connections others keep open.
//
// A connection is registered when it is accepted and leaves when its thread is done with it. The
// thread must not close the socket before it has left: a connection that loses its place is
// ended here (shutdown of its socket, under the lock), which makes its receive fail at once.
// Thread-safe.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>

namespace merl::daemon {

class PendingSignatures {
 public:
  using Ticket = std::uint64_t;

  explicit PendingSignatures(std::size_t places) : places_(places) {}

  struct Admission {
    Ticket ticket;
    // The address whose oldest connection was ended to make room; empty when there was room.
    std::optional<std::string> ended;
  };
  // Registers the connection of `address` on `socket`.
  Admission admit(const std::string& address, int socket);

  // The connection's thread is done with it: it goes to its own thread or is ended. False when
  // it lost its place meanwhile (its socket is shut down: the caller ends it).
  bool leave(Ticket ticket);

  // Waits for `pause`, or less when the connection loses its place meanwhile.
  void pause(Ticket ticket, std::chrono::milliseconds pause);

 private:
  struct Entry {
    Ticket ticket;
    std::string address;
    int socket;
  };
  using Entries = std::list<Entry>;
  Entries::iterator find(Ticket ticket);
  // The oldest connection of the address that holds the most (of two that hold as many, the one
  // whose oldest came first).
  Entries::iterator oldestOfTheMost();

  const std::size_t places_;
  std::mutex lock_;  // guards entries_ and next_
  std::condition_variable left_;
  Entries entries_;  // in the order they came: the oldest first
  Ticket next_ = 1;
};

}  // namespace merl::daemon
