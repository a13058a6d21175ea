#pragma once
// One accepted TCP connection of the simulated host, with bounded waits: every read and write
// also watches the host's stop signal, so that stopping the host ends every connection at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace merl::hostsim {

class Connection {
 public:
  // Neither descriptor is owned. stopFd becomes readable when the host stops.
  Connection(int fd, int stopFd) : fd_(fd), stopFd_(stopFd) {}

  // Reads exactly n bytes. False when the peer closed, the host stopped, an error occurred, or
  // the bytes did not arrive within `timeout` (then partial data is lost with the connection).
  bool readExact(std::uint8_t* out, std::size_t n, std::chrono::milliseconds timeout);

  // Writes all bytes. False when the peer is gone, the host stopped or the peer did not take
  // them within `timeout`.
  bool writeAll(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout);

  // Waits for `d`; true when the host is stopping (the wait ends early then).
  bool stopWithin(std::chrono::milliseconds d);

  int fd() const { return fd_; }

 private:
  // Waits until fd_ has `events` or stop; 1 ready, 0 time-out, -1 stopped or error.
  int waitFor(short events, std::chrono::steady_clock::time_point deadline);

  int fd_;
  int stopFd_;
};

}  // namespace merl::hostsim
