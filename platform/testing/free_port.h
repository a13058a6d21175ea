#pragma once
// A loopback TCP port for a daemon started by a test, which no other process takes while the
// test runs.
//
// The port stays bound, without a listener, by a socket that this process keeps until it ends:
// the kernel then hands the port to no other socket that binds to a free port or connects out,
// so a test running beside this one cannot take it before the daemon binds it. The socket lets
// the address be reused (SO_REUSEADDR), as the daemon's listener does, so the daemon binds the
// port all the same; it is close-on-exec, so the programs a test starts do not hold it.
// Throws std::system_error when no port can be had.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

inline int freePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) throw std::system_error(errno, std::generic_category(), "freePort: socket");
  const int one = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    ::close(s);
    throw std::system_error(error, std::generic_category(), "freePort: bind");
  }
  // The socket is never closed: it holds the port for the rest of the process.
  return ntohs(address.sin_port);
}
