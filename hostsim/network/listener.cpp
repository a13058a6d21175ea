#include "hostsim/network/listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace merl::hostsim {
namespace {

std::atomic<std::uint64_t> gNextConnectionId{1};  // unique over every server of the process

}  // namespace

Listener::~Listener() {
  if (acceptThread_.joinable() || !workers_.empty()) join();
  if (fd_ >= 0) ::close(fd_);
}

int Listener::open(const std::string& address, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) return EINVAL;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 64) != 0) {
    int err = errno;
    ::close(fd);
    return err;
  }
  fd_ = fd;
  return 0;
}

void Listener::start(Serve serve, int stopFd) {
  serve_ = std::move(serve);
  stopFd_ = stopFd;
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

void Listener::acceptLoop() {
  while (true) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    int r = ::poll(fds, 2, 1000);
    if (r < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    reap(false);
    if (r <= 0 || (fds[0].revents & POLLIN) == 0) continue;
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mutex_);
    if (workers_.size() >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    auto worker = std::make_unique<Worker>();
    Worker* w = worker.get();
    w->fd = fd;
    std::uint64_t id = gNextConnectionId++;
    w->thread = std::thread([this, w, id] {
      Connection c(w->fd, stopFd_);
      serve_(c, id);
      ::shutdown(w->fd, SHUT_RDWR);
      w->done = true;
    });
    workers_.push_back(std::move(worker));
  }
}

void Listener::reap(bool all) {
  std::list<std::unique_ptr<Worker>> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (all || (*it)->done) {
        finished.push_back(std::move(*it));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& w : finished) {
    if (w->thread.joinable()) w->thread.join();
    ::close(w->fd);
  }
}

void Listener::join() {
  if (acceptThread_.joinable()) acceptThread_.join();
  reap(true);
}

}  // namespace merl::hostsim
