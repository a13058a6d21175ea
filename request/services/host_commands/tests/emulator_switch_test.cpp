// The emulator focus switch against the scripted stand-in emulator libraries: the session search,
// the window switch, the switch thread with its lock "termSem", and the choice of library, each
// choice in a process of its own (the library is found once per process).

#include "request/services/host_commands/emulator_switch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "hostsim/model/host_model.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/ktxcglob/testing/empty_shared_data.h"
#include "platform/named/named_mutex.h"
#include "platform/testing/child_process.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "platform/ui/frame_window.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/named_locks.h"
#include "request/testing/fake_daemon_path.h"
#include "request/testing/host_job_channel.h"

namespace merl::request {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kStillBlocked = 100ms;

struct Call {
  int function;
  int length;
  int rc;
  std::string data;  // hexadecimal
};

class EmulatorSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(merl::testing::emptySharedData());
    dir_ = merl::testing::freshTestDirectory("emulator-switch-");
    script_ = dir_ / "script";
    log_ = dir_ / "calls.log";
    scriptEnv_ = std::make_unique<merl::testing::ScopedEnv>("MERL_HLLAPI_SCRIPT", script_.c_str());
  }

  // The script: its sessions and settings, each a line; the log line is added.
  void script(const std::string& lines) {
    std::ofstream(script_) << lines << "log " << log_.string() << "\n";
    fs::remove(log_);
  }
  // A classic server (no daemon) in the table, with a focus window or none.
  static void registerServer(const char* name, std::uint32_t focusWindow = 0) {
    XCB xcb{};
    xcb.focusWindow = focusWindow;
    ASSERT_EQ(SMSDLGregister(name, "600", &xcb), 0);
  }
  static XCB xcbOf(const char* name) {
    KtxcglobLock lock;
    const ActTabEntry* entry = SMSDLGactive(name);
    return entry ? entry->xcb : XCB{};
  }
  std::vector<Call> calls() const {
    std::vector<Call> result;
    std::ifstream in(log_);
    Call call;
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      call.data.clear();
      words >> call.function >> call.length >> call.rc >> call.data;
      result.push_back(call);
    }
    return result;
  }
  std::vector<int> functions() const {
    std::vector<int> result;
    for (const Call& call : calls()) result.push_back(call.function);
    return result;
  }
  // Puts only the stand-in `library` (or none) where libraries are looked for.
  std::string libraryPath(const char* library) {
    const fs::path only = dir_ / "libs";
    fs::create_directories(only);
    if (library != nullptr) {
      const std::string file = std::string("lib") + library + ".so";
      fs::create_symlink(fs::path(MERL_EMULATOR_DIR) / file, only / file);
    }
    return only.string();
  }

  fs::path dir_;
  fs::path script_;
  fs::path log_;
  std::unique_ptr<merl::testing::ScopedEnv> scriptEnv_;
};

constexpr char kTwoSessions[] =
    "session A 0 MAIN MENU <TEST>\n"
    "session B 0 SIGN ON <PROD> SYSTEM\n";

// Each process finds its library once: these cases run in a child process each.
using EmulatorLibraryChoice = EmulatorSwitch;

TEST_F(EmulatorLibraryChoice, WithoutAnEmulatorNothingHappens) {
  script(kTwoSessions);
  const std::string path = libraryPath(nullptr);
  merl::testing::ChildProcess child([&] {
    merl::testing::ScopedEnv libraries("MERL_LIBPATH", path.c_str());
    registerServer("PROD");
    std::atomic_ref<std::uint32_t>(ktxcglobData()->fSWdone).store(1);  // left by a last switch
    const bool ok = setEmulation("PROD") == 0 && AdeSwitchFocusStart("PROD") == 0 &&
                    AdeSwitchFocusStop() == 1 && switchToEmulation("PROD") == 0;
    return ok && !fs::exists(log_) ? 0 : 1;
  });
  EXPECT_EQ(child.wait(), 0);
}

TEST_F(EmulatorLibraryChoice, EachLibraryIsCalledThroughItsOwnEntryPoint) {
  struct Case {
    const char* library;
    std::uint32_t linkKind1;
    std::uint32_t linkKind2;
  };
  for (const Case& c : {Case{"ZT7HLL32", 0, 0}, Case{"MBXHLL32", 1, 0}, Case{"UXHLLAPI", 0, 1}}) {
    SCOPED_TRACE(c.library);
    script(kTwoSessions);
    const std::string path = libraryPath(c.library);
    merl::testing::ChildProcess child([&] {
      merl::testing::ScopedEnv libraries("MERL_LIBPATH", path.c_str());
      registerServer("PROD");
      const int found = setEmulation("PROD");
      const XCB xcb = xcbOf("PROD");
      return found == 1 && xcb.busy == 'B' && xcb.linkKind1 == c.linkKind1 &&
                     xcb.linkKind2 == c.linkKind2
                 ? 0
                 : 1;
    });
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(functions(), (std::vector<int>{10, 9, 1, 6, 2, 1, 6, 2, 23}));
    fs::remove_all(dir_ / "libs");
  }
}

// The other cases share the first library of the order, ZT7HLL32.
class EmulatorSessions : public EmulatorSwitch {
 protected:
  static void SetUpTestSuite() { setenv("MERL_LIBPATH", MERL_EMULATOR_DIR, 1); }
  static void TearDownTestSuite() { unsetenv("MERL_LIBPATH"); }
};

TEST_F(EmulatorSessions, FindsTheSessionShowingTheServerOnce) {
  script(kTwoSessions);
  registerServer("PROD");
  EXPECT_EQ(setEmulation("PROD"), 1);
  EXPECT_EQ(xcbOf("PROD").busy, 'B');
  // Query, parameters, A connected and searched and let go, B the same, notification.
  EXPECT_EQ(functions(), (std::vector<int>{10, 9, 1, 6, 2, 1, 6, 2, 23}));
  const std::vector<Call> first = calls();
  EXPECT_EQ(first[0].length, 336);
  EXPECT_EQ(first[1].length, 14);
  EXPECT_EQ(first[2].length, 4);
  EXPECT_EQ(first[3].data, "3C50524F443E");  // "<PROD>"
  EXPECT_EQ(first[8].length, 256);
  EXPECT_EQ(first[8].data.substr(0, 4), "4242");  // {letter, 'B'}

  fs::remove(log_);
  EXPECT_EQ(setEmulation("PROD"), 1);
  EXPECT_EQ(functions(), (std::vector<int>{23}));  // no search again
}

TEST_F(EmulatorSessions, SessionsThatCannotBeConnectedArePassedOver) {
  for (int code : {1, 9}) {
    SCOPED_TRACE(code);
    script("session A " + std::to_string(code) + " <PROD>\nsession B 0 <PROD>\n");
    registerServer("PROD");
    EXPECT_EQ(setEmulation("PROD"), 1);
    EXPECT_EQ(xcbOf("PROD").busy, 'B');
    EXPECT_EQ(functions(), (std::vector<int>{10, 9, 1, 1, 6, 2, 23}));
    ASSERT_TRUE(merl::testing::emptySharedData());
  }
}

TEST_F(EmulatorSessions, NoMatchingSessionStillStartsTheNotification) {
  script("session A 0 <TEST>\n");
  registerServer("PROD");
  EXPECT_EQ(setEmulation("PROD"), 0);
  EXPECT_EQ(xcbOf("PROD").busy, 0);
  EXPECT_EQ(functions(), (std::vector<int>{10, 9, 1, 6, 2, 23}));

  script("");  // no sessions at all: the search ends at the query
  EXPECT_EQ(setEmulation("PROD"), 0);
  EXPECT_EQ(functions(), (std::vector<int>{10}));
}

TEST_F(EmulatorSessions, MoreSessionsThanTheBufferHoldsAreCutToIt) {
  std::string lines;
  for (int i = 0; i < 30; ++i)
    lines += std::string("session ") + static_cast<char>('a' + i) + " 9 x\n";
  script(lines);
  registerServer("PROD");
  EXPECT_EQ(setEmulation("PROD"), 0);
  const std::vector<int> seen = functions();
  // 21 connects, all refused, then the notification.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 21);
}

TEST_F(EmulatorSessions, SwitchBringsTheWindowToTheFront) {
  script(kTwoSessions);
  registerServer("PROD");
  ASSERT_EQ(setEmulation("PROD"), 1);
  fs::remove(log_);
  EXPECT_EQ(switchToEmulation("PROD"), 1);
  EXPECT_EQ(functions(), (std::vector<int>{24, 101, 104, 102, 25}));
  const std::vector<Call> seen = calls();
  EXPECT_EQ(seen[0].length, 256);
  EXPECT_EQ(seen[2].length, 24);
  // Letter, set, the show-activate-restore request little-endian, zeros.
  EXPECT_EQ(seen[2].data, "420000000100881000000000000000000000000000000000");
  EXPECT_EQ(seen[3].length, 24);
}

TEST_F(EmulatorSessions, HostUpdateCodesDecideWhetherToSwitch) {
  registerServer("PROD");
  for (int code : {0, 8, 21, 22, 23, 1, 9}) {
    SCOPED_TRACE(code);
    script(std::string(kTwoSessions) + "host-update " + std::to_string(code) + "\n");
    ASSERT_EQ(setEmulation("PROD"), 1);
    fs::remove(log_);
    const bool showable = code == 0 || code == 8 || code >= 21;
    EXPECT_EQ(switchToEmulation("PROD"), showable ? 1 : 0);
    if (!showable) {
      EXPECT_EQ(functions(), (std::vector<int>{24}));
    }
  }
}

TEST_F(EmulatorSessions, AFailedSwitchGivesTheFocusWindowTheFocus) {
  script(std::string(kTwoSessions) + "window-status 1\n");
  registerServer("PROD", 4711);
  ASSERT_EQ(setEmulation("PROD"), 1);
  AdeSwitchFocusThread("PROD");
  const std::vector<std::uint32_t> asked = ui::focusRequests();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), 4711u);
}

TEST_F(EmulatorSessions, ShowWithAFocusWindowAndModeTwoOnlyFindsTheSession) {
  script(kTwoSessions);
  registerServer("PROD", 4712);
  const std::size_t before = ui::focusRequests().size();
  EXPECT_EQ(AdeShowEmulation("PROD", 2), 0);
  EXPECT_EQ(functions(), (std::vector<int>{10, 9, 1, 6, 2, 1, 6, 2, 23}));
  EXPECT_EQ(ui::focusRequests().size(), before);

  EXPECT_EQ(AdeShowEmulation("PROD", 1), 0);
  EXPECT_EQ(ui::focusRequests().back(), 4712u);
}

TEST_F(EmulatorSessions, DaemonServedServersHaveNoEmulator) {
  script(kTwoSessions);
  XCB served{};
  served.daemonConnected = 1;
  served.busy = 1;  // its session is in use
  ASSERT_EQ(SMSDLGregister("VSERV", "600", &served), 0);
  testing::FakeDaemonPath daemon({"VSERV"});
  EXPECT_EQ(VDEShowEmulation("VSERV", 0), 0);
  EXPECT_EQ(setEmulation("VSERV"), 0);
  EXPECT_FALSE(fs::exists(log_));
  EXPECT_EQ(xcbOf("VSERV").busy, 1);
}

// Waits until the switch thread has reported its end.
bool switchFinished() {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::atomic_ref<std::uint32_t>(ktxcglobData()->fSWdone).load() == 1) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST_F(EmulatorSessions, StartSwitchesTheStrmerlServerOnAThreadOfItsOwn) {
  script(kTwoSessions);
  hostsim::HostModel model(dir_ / "host");
  testing::HostJobChannel host(model, testing::HostJobChannelOptions{"PROD"});
  {
    // The start holds "termSem" for its switch: the switch cannot finish before this test lets it.
    named::NamedMutex& lock = switchLock();
    ASSERT_TRUE(takeNamedLock(lock));
    std::future<int> started = std::async(
        std::launch::async, [] { return AdeSwitchFocusStart(std::string("PROD").c_str()); });
    EXPECT_EQ(started.wait_for(kStillBlocked), std::future_status::timeout);
    lock.release();
    EXPECT_EQ(started.get(), 0);
  }
  ASSERT_TRUE(switchFinished());
  EXPECT_EQ(AdeSwitchFocusStop(), 1);
  bool shown = false;
  for (const Call& call : calls())
    if (call.function == 104 && call.rc == 0 && call.data.substr(12, 4) == "8810") shown = true;
  EXPECT_TRUE(shown);
  EXPECT_EQ(xcbOf("PROD").busy, 'B');
  host.stop();
}

// A host command sent with the focus switch brings the server's session to the front on a
// thread that nobody waits for.
TEST_F(EmulatorSessions, ACommandSentWithTheFocusSwitchShowsTheSession) {
  script(kTwoSessions);
  hostsim::HostModel model(dir_ / "host");
  testing::HostJobChannel host(model, testing::HostJobChannelOptions{"PROD"});
  EXPECT_EQ(AdeExecute("PROD", "CRTLIB LIB(NEWLIB)", nullptr, 0x3000, nullptr, nullptr, nullptr),
            0);
  EXPECT_TRUE(model.libraryExists("NEWLIB"));
  EXPECT_EQ(xcbOf("PROD").busy, 'B');
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  bool shown = false;
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    for (const Call& call : calls())
      if (call.function == 104 && call.rc == 0 && call.data.substr(12, 4) == "8810") shown = true;
    if (!shown) std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(AdeSendWithFocus("NOSUCH", nullptr, nullptr, 0, 0), kAdeNotActive);
  host.stop();
}

TEST_F(EmulatorSessions, StartForAServerThatIsNotActive) {
  script(kTwoSessions);
  EXPECT_EQ(AdeSwitchFocusStart("NOSUCH"), kAdeNotActive);
}

TEST_F(EmulatorSessions, AHolderThatDiedDoesNotBlockTheNextStart) {
  script(kTwoSessions);
  merl::testing::SignalPipe holding;
  merl::testing::ChildProcess holder([&] {
    std::error_code ec;
    named::NamedMutex lock = named::NamedMutex::create(kSwitchLockName, ec);
    holding.send(!ec && lock.wait(1min) == named::WaitResult::kSignaled ? 1 : 0);
    ::pause();
    return 0;
  });
  ASSERT_EQ(holding.receive(), 1);
  holder.kill();

  registerServer("PROD");
  EXPECT_EQ(AdeSwitchFocusStart("PROD"), 0);
  EXPECT_TRUE(switchFinished());
}

}  // namespace
}  // namespace merl::request
