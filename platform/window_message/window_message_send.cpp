#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/base/wait_time.h"
#include "platform/window_message/message_window.h"
#include "platform/window_message/unique_fd.h"
#include "platform/window_message/window_message_wire.h"
#include "platform/window_message/window_registry.h"

namespace merl {

namespace {

using Clock = std::chrono::steady_clock;

std::error_code sysError(int e) { return {e, std::system_category()}; }

// Connects to the window `handle`. A full queue makes a post fail at once (`deadline` null) and
// a send try again until its deadline.
std::error_code connectTo(std::uint32_t handle, const Clock::time_point* deadline, UniqueFd& fd) {
  std::error_code ec;
  std::filesystem::path path = windowSocketPath(handle, ec);
  if (ec) return ec;
  window_wire::SocketAddress address;
  int error = 0;
  if (!window_wire::makeSocketAddress(path, address, error)) return sysError(error);
  UniqueFd dirFd(address.dirFd);
  fd.reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return sysError(errno);
  auto pause = std::chrono::microseconds(100);
  for (;;) {
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) ==
        0) {
      return {};
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return sysError(errno);
    if (deadline == nullptr) return sysError(EAGAIN);
    if (Clock::now() >= *deadline) return sysError(ETIMEDOUT);
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(10000));
  }
}

std::error_code deliver(UniqueFd& fd, window_wire::Delivery delivery,
                        const WindowMessage& message) {
  auto record = window_wire::encodeRequest({delivery, message});
  ssize_t sent = ::send(fd.get(), record.data(), record.size(), MSG_NOSIGNAL);
  if (sent == static_cast<ssize_t>(record.size())) return {};
  // A fresh connection has room for one record, so a short or refused send means the window
  // went away.
  return sysError(sent < 0 && errno != EPIPE ? errno : ECONNRESET);
}

}  // namespace

std::error_code sendWindowMessage(std::uint32_t handle, const WindowMessage& message,
                                  std::int64_t& result, std::chrono::milliseconds timeout) {
  if (const MessageWindow::Handler* handler = window_registry::handlerOnThisThread(handle)) {
    result = (*handler)(message);
    return {};
  }
  auto now = Clock::now();
  Clock::time_point deadline = timeout >= std::chrono::duration_cast<std::chrono::milliseconds>(
                                              Clock::time_point::max() - now)
                                   ? Clock::time_point::max()
                                   : now + timeout;
  UniqueFd fd;
  if (auto ec = connectTo(handle, &deadline, fd)) return ec;
  if (auto ec = deliver(fd, window_wire::Delivery::kSend, message)) return ec;

  for (;;) {
    const int waitMs = millisecondsUntil(deadline, 60000);
    if (waitMs == 0) return sysError(ETIMEDOUT);
    pollfd p{fd.get(), POLLIN, 0};
    int ready = ::poll(&p, 1, waitMs);
    if (ready < 0 && errno != EINTR) return sysError(errno);
    if (ready <= 0) continue;
    std::array<std::byte, window_wire::kReplySize> reply{};
    ssize_t got = ::recv(fd.get(), reply.data(), reply.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // No answer before the end of the connection: the window or its process went away while
    // the message waited or was being handled.
    if (got <= 0) return sysError(got == 0 || errno == EPIPE ? ECONNRESET : errno);
    auto value = window_wire::decodeReply(std::span(reply.data(), std::size_t(got)));
    if (!value) return sysError(EBADMSG);
    result = *value;
    return {};
  }
}

std::error_code postWindowMessage(std::uint32_t handle, const WindowMessage& message) {
  UniqueFd fd;
  if (auto ec = connectTo(handle, nullptr, fd)) return ec;
  return deliver(fd, window_wire::Delivery::kPost, message);
}

}  // namespace merl
