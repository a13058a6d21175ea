#include "daemon/tcp/pending_signatures.h"

#include <sys/socket.h>

#include <algorithm>
#include <map>

namespace merl::daemon {

PendingSignatures::Admission PendingSignatures::admit(const std::string& address, int socket) {
  std::lock_guard guard(lock_);
  Admission admission{next_++, std::nullopt};
  // An address at its share makes room among its own; otherwise a full list makes room among the
  // strangers first, and only a host's connection may take the place of a host's.
  auto ended = held(address) >= share()     ? oldestOf(address)
               : entries_.size() >= places_ ? oldestOfTheMost(registered_.contains(address))
                                            : entries_.end();
  if (entries_.size() >= places_ && ended == entries_.end()) {
    // Every place is a host's: the stranger is ended at once, and no host job loses its place.
    ::shutdown(socket, SHUT_RDWR);
    admission.ended = address;
    return admission;
  }
  if (ended != entries_.end()) {
    admission.ended = ended->address;
    // The thread that reads from it wakes with a failed receive; it closes the socket once it
    // finds that it has no place left.
    ::shutdown(ended->socket, SHUT_RDWR);
    entries_.erase(ended);
    left_.notify_all();
  }
  entries_.push_back({admission.ticket, address, socket});
  return admission;
}

void PendingSignatures::jobRegistered(const std::string& address) {
  std::lock_guard guard(lock_);
  registered_.insert(address);
}

bool PendingSignatures::leave(Ticket ticket) {
  std::lock_guard guard(lock_);
  const auto entry = find(ticket);
  if (entry == entries_.end()) return false;
  entries_.erase(entry);
  return true;
}

void PendingSignatures::pause(Ticket ticket, std::chrono::milliseconds pause) {
  std::unique_lock guard(lock_);
  left_.wait_for(guard, pause, [&] { return find(ticket) == entries_.end(); });
}

PendingSignatures::Entries::iterator PendingSignatures::find(Ticket ticket) {
  return std::find_if(entries_.begin(), entries_.end(),
                      [ticket](const Entry& entry) { return entry.ticket == ticket; });
}

std::size_t PendingSignatures::share() const { return std::max<std::size_t>(places_ / 4, 1); }

std::size_t PendingSignatures::held(const std::string& address) const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(),
                    [&](const Entry& entry) { return entry.address == address; }));
}

PendingSignatures::Entries::iterator PendingSignatures::oldestOf(const std::string& address) {
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const Entry& entry) { return entry.address == address; });
}

PendingSignatures::Entries::iterator PendingSignatures::oldestOfTheMost(bool hostsToo) {
  std::map<std::string, std::size_t> held;
  std::size_t most = 0;
  for (const Entry& entry : entries_)
    if (hostsToo || !registered_.contains(entry.address))
      most = std::max(most, ++held[entry.address]);
  if (most == 0) return entries_.end();
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const Entry& entry) { return held[entry.address] == most; });
}

}  // namespace merl::daemon
