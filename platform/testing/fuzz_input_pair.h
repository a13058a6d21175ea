#pragma once
// Fuzzer helper: a Unix socket pair whose `peer` end has sent the whole input and then its end of
// file, so that the code under test reads it from `reader` (and may answer there) without ever
// waiting for more. Both ends close when the pair goes.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace merl::testing {

struct FuzzInputPair {
  FuzzInputPair(const std::uint8_t* data, std::size_t size) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    peer = ends[0];
    reader = ends[1];
    // Room for all of the input and all of the answers at once.
    const int room = 1 << 20;
    ::setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::setsockopt(reader, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    for (std::size_t sent = 0; sent < size;) {
      const ssize_t n = ::send(peer, data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(peer, SHUT_WR);
  }
  ~FuzzInputPair() {
    if (peer >= 0) ::close(peer);
    if (reader >= 0) ::close(reader);
  }
  FuzzInputPair(const FuzzInputPair&) = delete;
  FuzzInputPair& operator=(const FuzzInputPair&) = delete;

  bool made() const { return reader >= 0; }

  int peer = -1;
  int reader = -1;
};

}  // namespace merl::testing
