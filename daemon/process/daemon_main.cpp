#include "daemon/process/daemon_main.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#include "daemon/diagnostics/error_messages.h"
#include "daemon/diagnostics/log_line.h"
#include "daemon/diagnostics/trace.h"
#include "daemon/monitor/monitor.h"
#include "daemon/process/daemon_config.h"
#include "daemon/process/daemon_options.h"
#include "daemon/tcp/ip_conv.h"
#include "daemon/tcp/listener.h"
#include "daemon/window/daemon_quit.h"
#include "daemon/window/daemon_window.h"
#include "daemon/window/handle_block.h"
#include "daemon/window/server_administration.h"
#include "platform/named/named_object_dir.h"
#include "platform/resource/resource_library.h"
#include "platform/text/ascii_case.h"
#include "platform/ui/message_loop.h"

namespace {

constexpr char kMain[] = "main";
constexpr int kThreadFailed = 18;
constexpr int kStartFailed = -1;
constexpr auto kShutdownPause = std::chrono::milliseconds(1000);

// Starts a thread that is never joined. False when the system refuses it.
template <typename... Arguments>
bool startThread(void (*body)(Arguments...), Arguments... arguments) {
  try {
    std::thread(body, arguments...).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// What ends the daemon at its start goes to the error log as well: a daemon that a requester
// started has its standard streams on /dev/null, and no trace unless asked for one.
void logStartFailure(const std::string& text) { merl::daemon::logLine("KTXCTCPD: " + text); }

// A start step failed: traced, logged, cleaned up.
int startFailed(const char* trace) {
  ipTrace(kTraceLevelG, kMain, trace);
  logStartFailure(trace);
  ipCleanup();
  TcpRemoveTrayIcon();
  return kStartFailed;
}

// A start step failed after the thread start: reported, traced, logged, cleaned up.
int threadFailed(const char* trace) {
  const TcpErrorRecord record{};
  TcpShowError(kThreadFailed, record);
  return startFailed(trace);
}

// A port that cannot be listened on leaves the daemon without host jobs; the systems it reaches
// itself it serves all the same, as a daemon without a listener of the one-server mode does. It
// says so on standard error, in the trace and in the error log.
void serveWithoutListener(const std::string& reason) {
  const std::string text = "cannot listen on port " + std::to_string(tcpDaemonConfig.port) + ": " +
                           reason + "; serving on without host jobs.";
  std::fprintf(stderr, "KTXCTCPD: %s\n", text.c_str());
  ipTrace(kTraceLevelG, kMain, text.c_str());
  logStartFailure(text);
}

// The normal daemon's claim of its start, given up however TcpDaemonMain ends, so that a daemon
// that has ended leaves no claim behind.
struct StartClaimRelease {
  ~StartClaimRelease() { merl::daemon::withdrawHandleBlock(merl::daemon::kStartClaimBlock); }
};

std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

std::string windowTitle(const merl::ResourceLibrary& texts) {
  return texts.string(1300).value_or("") + texts.string(1301).value_or("") +
         replaceAll(texts.string(1302).value_or(""), "%1", std::to_string(tcpDaemonConfig.port));
}

void destroyWindow() {
  delete daemonWindow;
  daemonWindow = nullptr;
}

enum class Published { kNoWindow, kPublished, kAnotherFirst };

Published publishWindowHandle() {
  if (!daemonWindow || !daemonWindow->isValid() || daemonWindow->windowHandle() == 0)
    return Published::kNoWindow;
  const std::string handle = std::to_string(daemonWindow->windowHandle());
  const std::string serverName = daemonWindow->serverName();
  const std::string name = serverName.empty() ? std::string(merl::daemon::kUniqueHandleBlock)
                                              : merl::daemon::kHandleBlockPrefix + serverName;
  // The block is made only when absent, so of two daemons that start together one publishes.
  return merl::daemon::publishHandleBlock(name, handle) == merl::daemon::PublishResult::kExisted
             ? Published::kAnotherFirst
             : Published::kPublished;
}

// The window phase: the window is made, published and run until it closes, on this thread (with
// windows shown, in the window back end's loop). False when another daemon of the same kind
// published first: this one is then a second copy. Throws what the window throws.
bool runWindow(int normalMode, const std::string& serverName) {
  bool anotherFirst = false;
  merl::ui::runMessageLoop([&]() -> merl::MessageWindow* {
    const merl::ResourceLibrary texts("KTXCTCPD");
    daemonWindow = new TcpDaemonWindow(windowTitle(texts), normalMode, serverName);
    if (publishWindowHandle() == Published::kAnotherFirst) {
      anotherFirst = true;
      return nullptr;
    }
    merl::ui::TrayFrame& frame = daemonWindow->frame();
    frame.setSize(350, 0);
    frame.moveTo({100, 100});
    frame.hide();
    return &daemonWindow->messageWindow();
  });
  return !anotherFirst;
}

}  // namespace

int TcpDaemonMain(int argc, char** argv) {
  // Everything below meets other processes through named objects, and a folder of them that
  // others may reach is never used: the daemon says why and ends before it touches it.
  try {
    merl::named::requireObjectDirectory();
  } catch (const merl::named::ObjectDirectoryError& e) {
    std::fprintf(stderr, "KTXCTCPD: %s\n", e.what());
    logStartFailure(e.what());
    return kStartFailed;
  }
  int normalMode = 1;
  std::string serverName;
  if (argc > 1) {
    const std::string word = merl::upperCased(argv[1]);
    if (word == "/QUIT" || word == "/STOP" || word == "/EXIT") {
      TcpPostQuit();
      return 0;
    }
    if (word == "/SERVER") {
      normalMode = 0;
      serverName = argc > 2 ? merl::upperCased(argv[2]) : std::string();
      if (merl::daemon::handleBlockExists(merl::daemon::kHandleBlockPrefix + serverName)) return 0;
    }
  }

  TcpMonitorServers();
  if (!startThread(TcpMonitorThread))
    return threadFailed("Unable to start daemon monitor server thread.");

  // Of normal daemons that start together, the first to claim the start is the one: the others
  // end here, before they touch the port, the window or the active-server table.
  if (normalMode && (merl::daemon::handleBlockExists(merl::daemon::kUniqueHandleBlock) ||
                     merl::daemon::publishHandleBlock(merl::daemon::kStartClaimBlock,
                                                      std::to_string(::getpid())) ==
                         merl::daemon::PublishResult::kExisted))
    return 0;
  const StartClaimRelease claimRelease;

  if (!TcpProcessTraceArgs(argc, argv)) {
    logStartFailure("Trace option errors were encountered.");
    TcpRemoveTrayIcon();
    return kStartFailed;
  }
  ipTrace(kTraceLevelG, kMain, "Starting.");
  if (!TcpProcessCmdLineArgs(argc, argv)) {
    constexpr char kOptionsFailed[] = "Command line errors were encountered.";
    ipTrace(kTraceLevelG, kMain, kOptionsFailed);
    logStartFailure(kOptionsFailed);
    TcpRemoveTrayIcon();
    return kStartFailed;
  }

  ipInit();
  if (normalMode) {
    std::string reason;
    if (IpConv* listener = TcpOpenListener(&reason)) {
      if (!startThread(TcpDaemon, listener)) return threadFailed("Unable to start daemon thread.");
    } else {
      serveWithoutListener(reason);
    }
  }

  ipTrace(kTraceLevelG, kMain, "Starting daemon window.");
  if (!merl::ResourceLibrary("KTXCTCPD").usable())
    return startFailed("Unable to load daemon resource dll.");

  try {
    if (!runWindow(normalMode, serverName)) {
      // The window is left as it is: its tear-down would clear what the other daemon keeps in
      // the active-server table.
      TcpRemoveTrayIcon();
      return 0;
    }
  } catch (...) {
    startFailed("A daemon window error occurred.");
    destroyWindow();
    return kStartFailed;
  }

  TcpEndServers();
  ipCleanup();
  ipTrace(kTraceLevelG, kMain, "Done.");
  TcpRemoveTrayIcon();
  destroyWindow();
  return 0;
}

int TcpPublishWindowHandle() { return publishWindowHandle() == Published::kNoWindow ? 0 : 1; }

void TcpEndServers() {
  constexpr char kFunction[] = "TcpEndServers";
  int ended = 0;
  for (std::size_t slot = 0; slot < kServerNameSlots; ++slot) {
    const std::string name = merl::daemon::serverNameInSlot(slot);
    if (name.empty()) continue;
    ipTracef(kTraceLevelG, kFunction, "De-registering server name '%s'.", name.c_str());
    const int rc = merl::daemon::registryShutdown(name.c_str(), 1);
    merl::daemon::connectionShutdown(name.c_str(), 1);
    std::this_thread::sleep_for(kShutdownPause);
    ipTracef(kTraceLevelG, kFunction, "SMS de-registration Rc=%d.", rc);
    // The server's own thread may have removed the name meanwhile, and a new connection may have
    // taken the slot: only the name handled here is cleared.
    merl::daemon::clearServerNameSlot(slot, name);
    ipTracef(kTraceLevelG, kFunction, "Server name '%s' removed.", name.c_str());
    ++ended;
  }
  ipTracef(kTraceLevelG, kFunction, "%d servers ended.", ended);
}
