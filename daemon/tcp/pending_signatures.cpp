#include "daemon/tcp/pending_signatures.h"

#include <sys/socket.h>

#include <algorithm>
#include <map>

namespace merl::daemon {

PendingSignatures::Admission PendingSignatures::admit(const std::string& address, int socket) {
  std::lock_guard guard(lock_);
  Admission admission{next_++, std::nullopt};
  if (entries_.size() >= places_ && !entries_.empty()) {
    const auto oldest = oldestOfTheMost();
    admission.ended = oldest->address;
    // The thread that reads from it wakes with a failed receive; it closes the socket once it
    // finds that it has no place left.
    ::shutdown(oldest->socket, SHUT_RDWR);
    entries_.erase(oldest);
    left_.notify_all();
  }
  entries_.push_back({admission.ticket, address, socket});
  return admission;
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

PendingSignatures::Entries::iterator PendingSignatures::oldestOfTheMost() {
  std::map<std::string, std::size_t> held;
  std::size_t most = 0;
  for (const Entry& entry : entries_) most = std::max(most, ++held[entry.address]);
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const Entry& entry) { return held[entry.address] == most; });
}

}  // namespace merl::daemon
