#include "hostsim/network/connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/base/wait_time.h"

namespace merl::hostsim {

int Connection::waitFor(short events, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    const int left = merl::millisecondsUntil(deadline, 60000);
    if (left == 0) return 0;
    pollfd fds[2] = {{fd_, events, 0}, {stopFd_, POLLIN, 0}};
    int r = ::poll(fds, 2, left);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (fds[1].revents != 0) return -1;
    if (fds[0].revents != 0) return 1;
  }
}

bool Connection::readExact(std::uint8_t* out, std::size_t n, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t got = 0;
  // The bytes are usually there already: receive first, wait only when nothing came.
  while (got < n) {
    ssize_t r = ::recv(fd_, out + got, n - got, MSG_DONTWAIT);
    if (r == 0) return false;
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN || waitFor(POLLIN, deadline) != 1) return false;
      continue;
    }
    got += static_cast<std::size_t>(r);
  }
  return true;
}

bool Connection::writeAll(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t sent = 0;
  // The socket has room as a rule: send first, wait only when it has none. Without waiting in
  // the call: a blocking send of more than the socket has room for would wait for the client to
  // read, past the deadline.
  while (sent < bytes.size()) {
    ssize_t r = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN || waitFor(POLLOUT, deadline) != 1) return false;
      continue;
    }
    sent += static_cast<std::size_t>(r);
  }
  return true;
}

bool Connection::stopWithin(std::chrono::milliseconds d) {
  pollfd fd{stopFd_, POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + d;
  while (true) {
    const int left = merl::millisecondsUntil(deadline);
    if (left == 0) return false;
    int r = ::poll(&fd, 1, left);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return true;
  }
}

}  // namespace merl::hostsim
