#include "platform/net/socket_io.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/base/wait_time.h"
#include "platform/net/hosts_file.h"

namespace merl::net {

NetError fromErrno(int error) {
  switch (error) {
    case ECONNREFUSED:
      return NetError::kRefused;
    case ETIMEDOUT:
      return NetError::kTimedOut;
    case ENETDOWN:
      return NetError::kNetworkDown;
    case ENETUNREACH:
      return NetError::kNetUnreachable;
    case ENETRESET:
      return NetError::kNetworkReset;
    case ECONNABORTED:
      return NetError::kAborted;
    case ECONNRESET:
    case EPIPE:
    case ENOTCONN:
      return NetError::kPeerClosed;
    case EHOSTDOWN:
      return NetError::kHostDown;
    case EHOSTUNREACH:
      return NetError::kHostUnreachable;
    default:
      return NetError::kInvalid;
  }
}

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for `events`, retrying after signals within the same bound.
NetError waitFor(int socket, short events, int waitMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const int left = millisecondsUntil(deadline);
    pollfd entry{socket, events, 0};
    const int ready = ::poll(&entry, 1, left);
    if (ready > 0) {
      if (entry.revents & POLLNVAL) return NetError::kInvalid;
      return NetError::kOk;  // errors and hang-ups are reported by the call that follows
    }
    if (ready == 0 && left == 0) return NetError::kTimedOut;
    if (ready < 0 && errno != EINTR) return fromErrno(errno);
  }
}

NetError connectOne(const addrinfo& address, int waitMs, int* socket) {
  const int fd =
      ::socket(address.ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
  if (fd < 0) return fromErrno(errno);
  NetError result = NetError::kOk;
  if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      result = fromErrno(errno);
    } else if ((result = waitFor(fd, POLLOUT, waitMs)) == NetError::kOk) {
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      if (error != 0) result = fromErrno(error);
    }
  }
  if (result != NetError::kOk) {
    ::close(fd);
    return result;
  }
  // Requests and replies are small and answered one at a time: send each at once.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *socket = fd;
  return NetError::kOk;
}

}  // namespace

NetError connectTo(const std::string& address, std::uint16_t port, int waitMs, int* socket) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &addresses) != 0 || !addresses)
    return NetError::kNameNotFound;
  NetError result = NetError::kNameNotFound;
  for (const addrinfo* a = addresses; a; a = a->ai_next)
    if ((result = connectOne(*a, waitMs, socket)) == NetError::kOk) break;
  ::freeaddrinfo(addresses);
  return result;
}

NetError connectToSystem(const std::string& systemName, std::uint16_t standardPort, int waitMs,
                         int* socket) {
  if (systemName.empty()) return NetError::kNameNotFound;
  if (auto entry = lookUpHostsFile(systemName)) {
    const long port = long{standardPort} + entry->portOffset;
    if (port < 1 || port > 65535) return NetError::kInvalid;
    return connectTo(entry->address, static_cast<std::uint16_t>(port), waitMs, socket);
  }
  return connectTo(systemName, standardPort, waitMs, socket);
}

NetError readSome(int socket, unsigned char* buffer, std::size_t size, int waitMs,
                  std::size_t* got) {
  *got = 0;
  if (socket < 0 || !buffer || size == 0) return NetError::kInvalid;
  for (;;) {
    if (NetError ready = waitFor(socket, POLLIN, waitMs); ready != NetError::kOk) return ready;
    const ssize_t n = ::recv(socket, buffer, size, 0);
    if (n > 0) {
      *got = static_cast<std::size_t>(n);
      return NetError::kOk;
    }
    if (n == 0) return NetError::kPeerClosed;
    if (errno != EINTR && errno != EAGAIN) return fromErrno(errno);
  }
}

NetError readExactly(int socket, unsigned char* buffer, std::size_t size, int waitMs) {
  for (std::size_t done = 0; done < size;) {
    std::size_t got = 0;
    if (NetError e = readSome(socket, buffer + done, size - done, waitMs, &got); e != NetError::kOk)
      return e;
    done += got;
  }
  return NetError::kOk;
}

NetError writeAll(int socket, const unsigned char* buffer, std::size_t size, int waitMs) {
  if (socket < 0 || (!buffer && size > 0)) return NetError::kInvalid;
  for (std::size_t done = 0; done < size;) {
    // Without waiting in the call: a blocking send of more than the socket has room for would
    // wait for the peer to read, past the bound. The socket is waited for only once it is full,
    // so that a request that fits (nearly all do) costs one call.
    const ssize_t n = ::send(socket, buffer + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (NetError ready = waitFor(socket, POLLOUT, waitMs); ready != NetError::kOk) return ready;
    } else if (errno != EINTR) {
      return fromErrno(errno);
    }
  }
  return NetError::kOk;
}

NetError listenOn(const std::string& address, const std::string& port, int* listenSocket) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* addresses = nullptr;
  if (::getaddrinfo(address.empty() ? nullptr : address.c_str(), port.c_str(), &hints,
                    &addresses) != 0 ||
      !addresses)
    return NetError::kNameNotFound;
  NetError result = NetError::kInvalid;
  for (const addrinfo* a = addresses; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      result = fromErrno(errno);
      continue;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
      *listenSocket = fd;
      result = NetError::kOk;
      break;
    }
    result = fromErrno(errno);
    ::close(fd);
  }
  ::freeaddrinfo(addresses);
  return result;
}

NetError acceptOne(int listenSocket, int waitMs, int* socket) {
  if (listenSocket < 0) return NetError::kInvalid;
  for (;;) {
    if (NetError ready = waitFor(listenSocket, POLLIN, waitMs); ready != NetError::kOk)
      return ready;
    const int fd = ::accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      *socket = fd;
      return NetError::kOk;
    }
    if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) return fromErrno(errno);
  }
}

bool closeSocket(int* socket) {
  if (!socket || *socket < 0) return false;
  const bool closed = ::close(*socket) == 0;
  *socket = -1;
  return closed;
}

}  // namespace merl::net
