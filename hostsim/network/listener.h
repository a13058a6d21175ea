#pragma once
// A listening TCP socket of the simulated host with its accept thread and one thread per
// accepted connection. A connection's thread owns nothing but its conversation: the listener
// closes its descriptor after the thread has ended, so that stop() can shut every connection
// down without racing a close.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "hostsim/network/connection.h"

namespace merl::hostsim {

class Listener {
 public:
  using Serve = std::function<void(Connection&, std::uint64_t connectionId)>;

  // At most this many connections at once; more are accepted and closed at once.
  static constexpr std::size_t kMaxConnections = 256;

  Listener() = default;
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds and listens (SO_REUSEADDR); 0, or the errno of the failure (EADDRINUSE, ...).
  int open(const std::string& address, std::uint16_t port);
  // Starts accepting; `serve` runs on each connection's own thread.
  void start(Serve serve, int stopFd);
  // Waits for the accept thread and every connection thread; the caller has signalled stopFd.
  void join();

 private:
  struct Worker {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  void acceptLoop();
  void reap(bool all);

  int fd_ = -1;
  int stopFd_ = -1;
  Serve serve_;
  std::thread acceptThread_;
  std::mutex mutex_;  // guards workers_
  std::list<std::unique_ptr<Worker>> workers_;
};

}  // namespace merl::hostsim
