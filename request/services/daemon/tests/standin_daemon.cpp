// A stand-in for the workstation daemon, for the tests of its start and of alias set-ups: started
// by the request library under the daemon's name, it ends at once when a daemon runs already;
// otherwise it makes its window, publishes the handle block and answers message 5009 by setting
// the alias up (host CCSID 37) or, with MERL_STANDIN_REFUSE set, by failing it (setup state 5).
// With MERL_STANDIN_SILENT set it never publishes anything and ends by itself soon after the
// 30-second wait of a start, its standard streams closed so that it holds no pipe of the test
// runner. With MERL_STANDIN_EXIT=N it ends at once with status N, publishing nothing. Otherwise
// it ends by itself after two minutes. Any other message it takes and leaves unanswered, as a
// daemon whose worker never gets to the host.
//
// It appends "start PID" and "5009 ALIAS" lines to $MERL_HOME/standin_daemon.log.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "common/daemon_blocks.h"
#include "platform/base/merl_home.h"
#include "platform/window_message/message_window.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"

namespace {

using namespace merl::daemonblocks;
using namespace std::chrono_literals;

constexpr auto kLifetime = 2min;
constexpr auto kSilentLifetime = 40s;  // beyond the start's 30-second wait

void logLine(const std::string& line) {
  std::ofstream(merl::merlHome() / "standin_daemon.log", std::ios::app) << line << std::endl;
}

std::int64_t connectXcb(const merl::WindowMessage& message) {
  const std::string name = threadBlockName(static_cast<std::uint32_t>(message.param1));
  void* block = VDEGetNamedSharedMem(name.c_str());
  if (block == nullptr) return 1;
  const std::string alias(static_cast<const char*>(block),
                          ::strnlen(static_cast<const char*>(block), kAliasBlockSize - 1));
  VDEFreeNamedSharedMem(block);
  logLine("5009 " + alias);
  ActTabEntry* entry = SMSDLGactive(alias.c_str());
  if (entry == nullptr) return 1;
  if (std::getenv("MERL_STANDIN_REFUSE")) {
    entry->xcb.setupState = 5;
  } else {
    entry->xcb.hostCcsid = 37;
    entry->xcb.setupState = 0;
  }
  return 0;
}

}  // namespace

int main() {
  logLine("start " + std::to_string(::getpid()));
  if (const char* status = std::getenv("MERL_STANDIN_EXIT")) return std::atoi(status);
  if (std::getenv("MERL_STANDIN_SILENT")) {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null, fd);
    std::this_thread::sleep_for(kSilentLifetime);
    return 0;
  }
  if (void* running = VDEGetNamedSharedMem(kDaemonHandleBlock)) {
    VDEFreeNamedSharedMem(running);
    return 0;
  }
  std::error_code ec;
  auto window = merl::MessageWindow::create(
      [](const merl::WindowMessage& m) {
        return m.message == kDaemonConnectXcbVde ? connectXcb(m) : 0;
      },
      ec);
  if (!window) return 1;
  char* block = static_cast<char*>(VDEAllocNamedSharedMem(kDaemonHandleBlock, 16));
  if (block == nullptr) return 1;
  std::snprintf(block, 16, "%u", window->handle());
  const auto end = std::chrono::steady_clock::now() + kLifetime;
  while (std::chrono::steady_clock::now() < end && window->processMessages(1s)) {
  }
  VDEFreeNamedSharedMem(block);
  return 0;
}
