#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/wait_time.h"
#include "platform/named/named_object_dir.h"
#include "platform/window_message/message_window.h"
#include "platform/window_message/unique_fd.h"
#include "platform/window_message/window_message_wire.h"
#include "platform/window_message/window_registry.h"

namespace merl {

namespace {

using Clock = std::chrono::steady_clock;

std::error_code sysError(int e) { return {e, std::system_category()}; }

Clock::time_point deadlineAfter(std::chrono::milliseconds timeout) {
  const auto now = Clock::now();
  return timeout >= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() -
                                                                          now)
             ? Clock::time_point::max()
             : now + timeout;
}

// Waits until `fd` polls `events`, at most until `deadline`: 0 when it does, else the error.
int waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const int waitMs = millisecondsUntil(deadline, 60000);
    if (waitMs == 0) return ETIMEDOUT;
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, waitMs);
    if (ready > 0) return 0;
    if (ready < 0 && errno != EINTR) return errno;
  }
}

// Bumped in every forked child: a child must not write on the connections it inherited, or its
// records and its parent's would mix on one connection and either could read the other's answer.
std::atomic<unsigned> forkGeneration{0};

// The connections that the calling thread keeps, most recently used first. A thread is the only
// user of its connections, so the answer to a send is the next record on its connection.
struct KeptConnection {
  std::pair<dev_t, ino_t> folder;  // the window: its folder of named objects and its handle
  std::uint32_t handle = 0;
  UniqueFd fd;  // none after a failure; connected again on the next message
};

// A thread talks to few windows; an older connection than these is closed.
constexpr std::size_t kKeptPerThread = 4;

// The calling thread's connection to the window `handle` of `folder`, without a descriptor when
// it has none yet. Null when forks cannot be watched, so that no connection could be told apart
// from an inherited one.
KeptConnection* keptConnectionTo(const named::ObjectFolder& folder, std::uint32_t handle) {
  static const bool forkWatched = [] {
    return ::pthread_atfork(nullptr, nullptr,
                            [] { forkGeneration.fetch_add(1, std::memory_order_relaxed); }) == 0;
  }();
  if (!forkWatched) return nullptr;
  thread_local std::vector<KeptConnection> kept;
  thread_local unsigned generation = 0;
  const unsigned now = forkGeneration.load(std::memory_order_relaxed);
  // In a forked child: closing the inherited descriptors leaves the parent's connections open.
  if (generation != now) kept.clear();
  generation = now;
  auto found = std::find_if(kept.begin(), kept.end(), [&](const KeptConnection& c) {
    return c.handle == handle && c.folder == folder.identity();
  });
  if (found == kept.end()) {
    if (kept.size() == kKeptPerThread) kept.pop_back();
    kept.push_back({folder.identity(), handle, UniqueFd()});
    found = kept.end() - 1;
  }
  std::rotate(kept.begin(), found, found + 1);
  return &kept.front();
}

// Connects to the window whose socket is `name` in `folder`, waiting until `deadline` while its
// queue of connections is full.
std::error_code connectTo(const named::ObjectFolder& folder, const std::string& name,
                          Clock::time_point deadline, UniqueFd& fd) {
  window_wire::SocketAddress address;
  int error = 0;
  if (!window_wire::makeSocketAddress(folder, name, address, error)) return sysError(error);
  fd.reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return sysError(errno);
  auto pause = std::chrono::microseconds(100);
  for (;;) {
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) ==
        0) {
      return {};
    }
    if (errno == EINTR) continue;
    const int failure = errno;
    if (failure != EAGAIN || Clock::now() >= deadline) {
      fd.reset();
      return sysError(failure == EAGAIN ? ETIMEDOUT : failure);
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(10000));
  }
}

// Writes one record, waiting until `deadline` while the connection has no room: 0 or the error.
int writeRecord(int fd, std::span<const std::byte> record, Clock::time_point deadline) {
  for (;;) {
    const ssize_t sent = ::send(fd, record.data(), record.size(), MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(record.size())) return 0;
    // A record goes whole or not at all; a short write means the connection is broken.
    if (sent >= 0) return EPIPE;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return errno;
    if (const int waited = waitFor(fd, POLLOUT, deadline)) return waited;
  }
}

// Writes `message` to the window `handle` on the calling thread's kept connection, making one
// where there is none. A kept connection that the window no longer reads refuses the record
// (EPIPE): the record then goes on a new connection, so that no message is lost to a dropped
// connection. On success returns the connection used.
std::error_code deliver(std::uint32_t handle, window_wire::Delivery delivery,
                        const WindowMessage& message, Clock::time_point deadline,
                        KeptConnection*& used) {
  std::error_code ec;
  std::shared_ptr<const named::ObjectFolder> folder = named::objectFolder(ec);
  if (ec) return ec;
  const std::string name = windowSocketName(handle);
  const auto record = window_wire::encodeRequest({delivery, message});
  bool lookedAgain = false;
  for (;;) {
    KeptConnection* kept = keptConnectionTo(*folder, handle);
    if (kept == nullptr) return sysError(ENOMEM);
    KeptConnection& connection = *kept;
    const bool fresh = !connection.fd;
    if (fresh) {
      const std::error_code failed = connectTo(*folder, name, deadline, connection.fd);
      if (failed == std::errc::no_such_file_or_directory && !lookedAgain) {
        // No such window, unless the folder went since it was checked: then the one at its path
        // now is checked and looked in, once.
        lookedAgain = true;
        std::shared_ptr<const named::ObjectFolder> again =
            named::objectFolderAfterMiss(*folder, ec);
        if (ec) return ec;
        if (again) {
          folder = std::move(again);
          continue;
        }
      }
      if (failed) return failed;
    }
    const int error = writeRecord(connection.fd.get(), record, deadline);
    if (error == 0) {
      used = &connection;
      return {};
    }
    // A record that waited in vain for room leaves the connection as it was, so that later
    // messages cannot overtake those still queued on it.
    if (error == ETIMEDOUT) return sysError(ETIMEDOUT);
    connection.fd.reset();
    const bool dropped = error == EPIPE || error == ECONNRESET || error == ENOTCONN;
    // A new connection that refuses its record means the window went away.
    if (fresh || !dropped) return sysError(dropped ? ECONNRESET : error);
  }
}

}  // namespace

std::error_code sendWindowMessage(std::uint32_t handle, const WindowMessage& message,
                                  std::int64_t& result, std::chrono::milliseconds timeout) {
  if (const MessageWindow::Handler* handler = window_registry::handlerOnThisThread(handle)) {
    result = (*handler)(message);
    return {};
  }
  const Clock::time_point deadline = deadlineAfter(timeout);
  KeptConnection* connection = nullptr;
  if (auto ec = deliver(handle, window_wire::Delivery::kSend, message, deadline, connection)) {
    return ec;
  }
  for (;;) {
    if (const int waited = waitFor(connection->fd.get(), POLLIN, deadline)) {
      // An answer that comes later must not be read as the answer of the next send.
      connection->fd.reset();
      return sysError(waited);
    }
    std::array<std::byte, window_wire::kReplySize> reply{};
    const ssize_t got =
        ::recv(connection->fd.get(), reply.data(), reply.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    const int failure = errno;
    const auto value = got > 0 ? window_wire::decodeReply(std::span(reply.data(), std::size_t(got)))
                               : std::nullopt;
    if (value) {
      result = *value;
      return {};
    }
    connection->fd.reset();
    // No answer before the end of the connection: the window or its process went away while
    // the message waited or was being handled.
    if (got <= 0) return sysError(got == 0 || failure == EPIPE ? ECONNRESET : failure);
    return sysError(EBADMSG);
  }
}

std::error_code postWindowMessage(std::uint32_t handle, const WindowMessage& message) {
  KeptConnection* connection = nullptr;
  return deliver(handle, window_wire::Delivery::kPost, message, deadlineAfter(kSendTimeout),
                 connection);
}

}  // namespace merl
