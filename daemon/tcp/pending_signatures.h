#pragma once
// The connections whose signature the daemon still awaits, each by its peer's address, so that
// silent peers cannot take every place. One address holds at most a quarter of the places: a new
// connection of an address that holds its share takes the place of that address's oldest. When
// all places are taken, a new connection takes the place of the oldest connection of the stranger
// (an address that has registered no host job) that holds the most; a host's connection may take
// a host's place when no stranger holds one, while a stranger's is ended at once. A host job that
// sends its signature at once therefore gets in however many silent connections others keep open,
// from however many addresses.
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
#include <set>
#include <string>

namespace merl::daemon {

class PendingSignatures {
 public:
  using Ticket = std::uint64_t;

  explicit PendingSignatures(std::size_t places) : places_(places) {}

  struct Admission {
    Ticket ticket;
    // The address whose oldest connection was ended to make room, or the connection's own when
    // it was ended itself (it holds no place: leave answers false); empty when there was room.
    std::optional<std::string> ended;
  };
  // Registers the connection of `address` on `socket`.
  Admission admit(const std::string& address, int socket);

  // A host job of `address` has registered: its connections are a host's from now on.
  void jobRegistered(const std::string& address);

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
  // The places one address may hold.
  std::size_t share() const;
  std::size_t held(const std::string& address) const;
  Entries::iterator oldestOf(const std::string& address);
  // The oldest connection of the stranger (of any address when `hostsToo`) that holds the most
  // (of two that hold as many, the one whose oldest came first); end() when there is none.
  Entries::iterator oldestOfTheMost(bool hostsToo);

  const std::size_t places_;
  std::mutex lock_;  // guards entries_, registered_ and next_
  std::condition_variable left_;
  Entries entries_;                   // in the order they came: the oldest first
  std::set<std::string> registered_;  // the addresses that have registered a host job
  Ticket next_ = 1;
};

}  // namespace merl::daemon
