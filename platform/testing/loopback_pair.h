#pragma once
// Test and benchmark helper: the two ends of a connected loopback TCP connection, both without
// delay; closed when the pair goes. Aborts when the connection cannot be made.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <thread>
#include <vector>

namespace merl::testing {

// All `size` bytes sent or received with plain blocking calls, no wait before them: how the
// anchors of the round-trip benchmarks move their bytes.
inline bool blockingTransfer(int socket, unsigned char* bytes, std::size_t size, bool sending) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = sending ? ::send(socket, bytes + done, size - done, MSG_NOSIGNAL)
                              : ::recv(socket, bytes + done, size - done, 0);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

struct LoopbackPair {
  LoopbackPair() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    a = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(a, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    b = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    const int one = 1;
    for (int fd : {a, b}) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~LoopbackPair() {
    ::close(a);
    ::close(b);
  }
  // Sends `bytes` from end a (on a thread of its own) and receives them at end b: the anchor of
  // the transfer benchmarks. True when all of them arrived.
  bool transfer(std::span<const std::uint8_t> bytes) const {
    std::thread writer([&] {
      for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(a, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
      }
    });
    std::vector<char> buffer(64 * 1024);
    std::size_t received = 0;
    while (received < bytes.size()) {
      const ssize_t n = ::recv(b, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      received += static_cast<std::size_t>(n);
    }
    writer.join();
    return received == bytes.size();
  }
  LoopbackPair(const LoopbackPair&) = delete;
  LoopbackPair& operator=(const LoopbackPair&) = delete;
  int a = -1;
  int b = -1;
};

}  // namespace merl::testing
