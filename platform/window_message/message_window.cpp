#include "platform/window_message/message_window.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/wait_time.h"
#include "platform/named/named_object_dir.h"
#include "platform/named/named_socket_guard.h"
#include "platform/window_message/unique_fd.h"
#include "platform/window_message/window_message_wire.h"
#include "platform/window_message/window_registry.h"

namespace merl {

namespace {

using Clock = std::chrono::steady_clock;

std::error_code sysError(int e) { return {e, std::system_category()}; }

// How long the listener rests when the process has no room for another connection.
constexpr auto kListenerRest = std::chrono::milliseconds(100);
static_assert(kListenerRest < std::chrono::seconds(1));

// An accept that failed for want of descriptors or memory: the connection stays in the listener's
// queue, which stays readable.
bool outOfRoom(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

struct MessageWindow::State {
  Handler handler;
  std::uint32_t handle = 0;
  uid_t user = ::geteuid();
  std::string socketName;  // in the folder of socketClaim
  // Held while the window lives: it proves that the socket file is this window's, and lets the
  // clean-up of named objects remove the socket once this process has gone.
  named::ObjectFile socketClaim;
  UniqueFd listenFd;
  UniqueFd wakeFd;   // eventfd: quit() from another thread ends a wait
  UniqueFd restFd;   // timerfd: ends the listener's rest
  UniqueFd readyFd;  // epoll of the listening socket, wakeFd, restFd and the accepted connections
  std::atomic<bool> quitting{false};
  std::atomic<std::thread::id> loopThread{};
  // A sender's connection. A sending thread keeps its connection for all its messages; it ends
  // when the sender closes it or sends something that is not a message, or when the window lets
  // it go (letGo).
  struct Connection {
    UniqueFd fd;
    std::uint64_t lastUse = 0;  // of `uses` when it last brought a message; 0 before its first
  };
  std::map<int, Connection> connections;  // by descriptor
  std::uint64_t uses = 0;
  bool handledInPass = false;

  // Waits at most `waitMs` (-1: no bound) for work and does what that one wait found: accepts
  // one waiting connection, and handles one message of every connection that has one (in the
  // order in which they became readable, so that no sender is starved); then lets go the least
  // recently used connections beyond kWindowConnectionsKept. Returns whether a message was
  // handled; stops early once quit() has been called.
  bool pass(int waitMs);
  // Accepts one waiting connection; returns its descriptor, or -1 when none was taken.
  int acceptOne();
  // Reads and handles one message of the connection `fd`; false when it had none.
  bool handleFrom(int fd);
  // Closes the connection `fd` without losing what its sender wrote. Shut for reading, it lets
  // no further record in: the sender's next message finds it closed and goes on a new
  // connection. The records already in are handled (a send answered) before it is closed.
  void letGo(int fd);
  // The kept connection that brought its last message longest ago, or -1. A connection whose
  // first message has not come yet is never let go: its sender would take it for a window that
  // went away.
  int leastRecentlyUsed() const;
  void removeSocket() const {
    ::unlinkat(socketClaim.folder()->descriptor(), socketName.c_str(), 0);
  }
  // Stops watching the listener for kListenerRest: while the process has no room for a
  // connection, the one waiting would wake the loop again at once, and again.
  void restListener();
  void endRest();
};

namespace {

std::mutex registryLock;
std::map<std::uint32_t, MessageWindow::State*>& registry() {  // guarded by registryLock
  static std::map<std::uint32_t, MessageWindow::State*> windows;
  return windows;
}

}  // namespace

const MessageWindow::Handler* window_registry::handlerOnThisThread(std::uint32_t handle) {
  std::lock_guard lock(registryLock);
  auto it = registry().find(handle);
  if (it == registry().end() || it->second->loopThread.load() != std::this_thread::get_id()) {
    return nullptr;
  }
  return &it->second->handler;
}

bool MessageWindow::State::pass(int waitMs) {
  std::array<epoll_event, 64> events{};
  const int ready = ::epoll_wait(readyFd.get(), events.data(), int(events.size()), waitMs);
  if (ready < 0) {
    if (errno == EINTR) return false;
    throw std::system_error(errno, std::system_category(), "wait of a message window");
  }
  handledInPass = false;
  for (int i = 0; i < ready && !quitting; ++i) {
    const int fd = events[std::size_t(i)].data.fd;
    if (fd == listenFd.get()) {
      // A sender writes its first record right after it connects: handle it now.
      const int accepted = acceptOne();
      if (accepted >= 0) handleFrom(accepted);
    } else if (fd == restFd.get()) {
      endRest();
    } else if (fd != wakeFd.get() && connections.count(fd)) {
      // (A connection let go earlier in this pass is no longer there to read.)
      handleFrom(fd);
    }
  }
  while (connections.size() > kWindowConnectionsKept && !quitting) {
    const int oldest = leastRecentlyUsed();
    if (oldest < 0) break;
    letGo(oldest);
  }
  return handledInPass;
}

int MessageWindow::State::acceptOne() {
  // One connection per readiness: the listening socket stays readable while more wait.
  int fd = ::accept4(listenFd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0 && outOfRoom(errno)) {
    // The least recently used connection makes room for the new one.
    if (const int oldest = leastRecentlyUsed(); oldest >= 0) {
      letGo(oldest);
      fd = ::accept4(listenFd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    }
  }
  if (fd < 0) {
    if (outOfRoom(errno)) restListener();
    return -1;  // else the connecting process gave up, or a signal came: nothing to take
  }
  UniqueFd connection(fd);
  // Only processes of our own user may talk to the window, whatever the directory allows.
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != user) return -1;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  if (::epoll_ctl(readyFd.get(), EPOLL_CTL_ADD, fd, &event) != 0) return -1;
  connections[fd] = {std::move(connection), 0};
  return fd;
}

void MessageWindow::State::letGo(int fd) {
  ::shutdown(fd, SHUT_RD);
  while (!quitting && handleFrom(fd)) {
  }
  connections.erase(fd);
}

int MessageWindow::State::leastRecentlyUsed() const {
  int oldest = -1;
  std::uint64_t oldestUse = 0;
  for (const auto& [fd, connection] : connections) {
    if (connection.lastUse != 0 && (oldest < 0 || connection.lastUse < oldestUse)) {
      oldest = fd;
      oldestUse = connection.lastUse;
    }
  }
  return oldest;
}

void MessageWindow::State::restListener() {
  epoll_event event{};  // no events: the listener is not watched
  event.data.fd = listenFd.get();
  ::epoll_ctl(readyFd.get(), EPOLL_CTL_MOD, listenFd.get(), &event);
  itimerspec rest{};
  rest.it_value.tv_nsec = std::chrono::nanoseconds(kListenerRest).count();
  ::timerfd_settime(restFd.get(), 0, &rest, nullptr);
}

void MessageWindow::State::endRest() {
  std::uint64_t expirations = 0;
  [[maybe_unused]] const ssize_t n = ::read(restFd.get(), &expirations, sizeof expirations);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = listenFd.get();
  ::epoll_ctl(readyFd.get(), EPOLL_CTL_MOD, listenFd.get(), &event);
}

bool MessageWindow::State::handleFrom(int fd) {
  std::array<std::byte, window_wire::kRequestSize> record{};
  // MSG_TRUNC makes recv() report the record's real length, so that an over-long record is
  // refused rather than read in part.
  const ssize_t got = ::recv(fd, record.data(), record.size(), MSG_DONTWAIT | MSG_TRUNC);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  std::optional<window_wire::Request> request;
  if (got > 0) request = window_wire::decodeRequest(std::span(record.data(), std::size_t(got)));
  if (!request) {
    // The sender closed its connection once its records were read, or sent something that is
    // not a message. Closing the descriptor also takes it out of the epoll set.
    connections.erase(fd);
    return false;
  }
  if (const auto it = connections.find(fd); it != connections.end()) it->second.lastUse = ++uses;
  handledInPass = true;
  const std::int64_t result = handler(request->message);
  if (request->delivery == window_wire::Delivery::kSend) {
    const auto reply = window_wire::encodeReply(result);
    // The sender may have given up waiting and closed the connection; that is its business.
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  return true;
}

MessageWindow::MessageWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<MessageWindow> MessageWindow::create(Handler handler, std::error_code& ec) {
  ec.clear();
  auto state = std::make_unique<State>();
  state->handler = std::move(handler);
  state->wakeFd.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  state->restFd.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
  state->listenFd.reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  state->readyFd.reset(::epoll_create1(EPOLL_CLOEXEC));
  if (!state->wakeFd || !state->restFd || !state->listenFd || !state->readyFd) {
    ec = sysError(errno);
    return nullptr;
  }
  for (const int fd : {state->listenFd.get(), state->wakeFd.get(), state->restFd.get()}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (::epoll_ctl(state->readyFd.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
      ec = sysError(errno);
      return nullptr;
    }
  }

  // Handle = process id and a per-process number: no other live process of this machine's
  // process space can make the same value. The claim on the socket's name settles it for a
  // process of another process space sharing the directory: a handle whose name a live window
  // holds is passed over. Under our own claim, a socket file already bearing the name was left by
  // a window that died, and is replaced.
  static std::atomic<std::uint32_t> counter{0};
  bool bound = false;
  for (int attempt = 0; attempt < 255 && !bound; ++attempt) {
    std::uint32_t handle = (static_cast<std::uint32_t>(::getpid()) << 8) | (counter++ % 255 + 1);
    {
      std::lock_guard lock(registryLock);
      if (registry().count(handle)) continue;
    }
    const std::string name = windowSocketName(handle);
    named::ObjectFile claim = named::claimSocketName(name, ec);
    if (ec == std::errc::address_in_use) continue;
    if (ec) return nullptr;
    // The socket goes beside its claim, in the folder that the claim's check found.
    const named::ObjectFolder& folder = *claim.folder();
    window_wire::SocketAddress address;
    int error = 0;
    if (!window_wire::makeSocketAddress(folder, name, address, error)) {
      ec = sysError(error);
      return nullptr;
    }
    auto* raw = reinterpret_cast<const sockaddr*>(&address.address);
    int rc = ::bind(state->listenFd.get(), raw, address.length);
    if (rc != 0 && errno == EADDRINUSE) {
      ::unlinkat(folder.descriptor(), name.c_str(), 0);
      rc = ::bind(state->listenFd.get(), raw, address.length);
    }
    const int bindError = errno;
    if (rc != 0) {
      if (bindError == EADDRINUSE) continue;
      ec = sysError(bindError);
      return nullptr;
    }
    state->handle = handle;
    state->socketName = name;
    state->socketClaim = std::move(claim);
    bound = true;
  }
  if (!bound) {
    ec = sysError(EADDRINUSE);
    return nullptr;
  }
  if (::listen(state->listenFd.get(), SOMAXCONN) != 0) {
    ec = sysError(errno);
    state->removeSocket();
    return nullptr;
  }
  {
    std::lock_guard lock(registryLock);
    registry()[state->handle] = state.get();
  }
  return std::unique_ptr<MessageWindow>(new MessageWindow(std::move(state)));
}

MessageWindow::~MessageWindow() {
  {
    std::lock_guard lock(registryLock);
    registry().erase(state_->handle);
  }
  // Remove the name first so that new senders find no window, then close: connections not yet
  // handled are reset, and their senders learn that the window is gone.
  state_->removeSocket();
}

std::uint32_t MessageWindow::handle() const { return state_->handle; }

int MessageWindow::readyFd() const { return state_->readyFd.get(); }

void MessageWindow::run() {
  State& s = *state_;
  s.loopThread = std::this_thread::get_id();
  while (!s.quitting) s.pass(-1);
}

bool MessageWindow::processMessages(std::chrono::milliseconds timeout) {
  State& s = *state_;
  s.loopThread = std::this_thread::get_id();
  // Bounds beyond a century are taken as none, so that the deadline cannot overflow.
  const bool forever = timeout >= std::chrono::hours(24 * 365 * 100);
  const Clock::time_point deadline = forever ? Clock::time_point::max() : Clock::now() + timeout;
  bool handledAny = false;
  for (;;) {
    if (s.quitting) return false;
    // Once a message is handled, only those that have arrived meanwhile are taken.
    const int waitMs = handledAny ? 0
                       : forever  ? -1
                                  : millisecondsUntil(deadline, 24 * 60 * 60 * 1000);
    const bool handled = s.pass(waitMs);
    if (s.quitting) return false;
    if (handled) {
      handledAny = true;
      continue;
    }
    if (handledAny || (!forever && Clock::now() >= deadline)) return true;
  }
}

void MessageWindow::quit() {
  state_->quitting = true;
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(state_->wakeFd.get(), &one, sizeof one);
}

}  // namespace merl
