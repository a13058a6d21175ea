#include "daemon/feedback/command_runner.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "daemon/diagnostics/error_messages.h"
#include "daemon/diagnostics/trace.h"
#include "daemon/feedback/white_space.h"
#include "platform/process/process_spawn.h"

namespace {

constexpr int kStartFailed = 30;
constexpr int kStarting = 51;
constexpr std::size_t kDisplayMax = 80;
constexpr std::size_t kErrorTextAt = 128;  // the error text's place in text1 of type 30
constexpr std::size_t kErrorTextMax = 127;
constexpr std::size_t kWinErrorTextSize = 256;

std::atomic<long long> commandWaitMs{30000};

void copyField(char* field, std::size_t size, const std::string& text) {
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// Waits until the descriptor polls readable (the program ended) or the wait is over: true when
// it ended in time. The remaining time is rounded up, so the wait is never shorter than asked.
bool waitForEnd(int ended, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{ended, POLLIN, 0};
    const int n = ::poll(&fd, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

}  // namespace

int TcpWinErrorText(std::uint32_t error, char* text) {
  const char* description = ::strerrordesc_np(static_cast<int>(error));
  if (description == nullptr) {
    std::snprintf(text, kWinErrorTextSize, "NO SYSTEM MESSAGE FOR WIN ERROR #%d. RC=%d.",
                  static_cast<int>(error), 0);
    return 0;
  }
  copyField(text, kWinErrorTextSize, description);
  text[std::strcspn(text, "\r\n")] = '\0';
  return 1;
}

AckCommand AckCommand::fromLine(const std::string& commandLine) {
  std::string stripped = commandLine;
  merl::daemon::stripWhiteSpace(stripped);
  return AckCommand{merl::splitCommandLine(stripped), commandLine};
}

AckCommand& AckCommand::word(const std::string& text) {
  argv.push_back(text);
  display += (display.empty() ? "" : " ") + text;
  return *this;
}

AckCommand& AckCommand::quoted(const std::string& text) {
  argv.push_back(text);
  display += (display.empty() ? "\"" : " \"") + text + "\"";
  return *this;
}

int AckRunCommand(const AckCommand& command, int announce) {
  constexpr char kFunction[] = "AckRunCommand";
  ipTrace(kTraceLevelG, kFunction, "Starting.");
  TcpErrorRecord error{};
  const std::string& line = command.display;
  const std::string display =
      line.size() > kDisplayMax ? line.substr(0, kDisplayMax) + "..." : line;
  ipTracef(kTraceLevelG, kFunction, "Command: '%s'", display.c_str());
  if (announce) {
    copyField(error.text1, sizeof error.text1, display);
    TcpShowError(kStarting, error);
  }

  int ended = -1;
  const int rc = merl::spawnWatched(command.argv, std::nullopt, &ended);
  if (rc != 0) {
    char text[kWinErrorTextSize];
    TcpWinErrorText(static_cast<std::uint32_t>(rc), text);
    error = {};
    copyField(error.text1, kErrorTextAt, display);
    copyField(error.text1 + kErrorTextAt, kErrorTextMax + 1, text);
    std::snprintf(error.text2, sizeof error.text2, "%04d", rc);
    TcpShowError(kStartFailed, error);
    ipTracef(kTraceLevelG, kFunction, "Command failed (WinRc=%d). %s", rc, text);
    return 0;
  }
  const bool inTime = waitForEnd(ended, std::chrono::milliseconds(commandWaitMs.load()));
  ::close(ended);
  ipTrace(kTraceLevelG, kFunction,
          inTime ? "Command completed within 30 seconds."
                 : "Command didn't complete within 30 seconds.");
  return 1;
}

namespace merl::daemon {

void setCommandWait(std::chrono::milliseconds wait) { commandWaitMs = wait.count(); }

}  // namespace merl::daemon
