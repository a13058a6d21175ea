// The daemon window headless: its tray icon and menu driven by the window messages a real tray
// would post, the active-server reset and the settings clean-up.

#include "daemon/window/daemon_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/active_server_table.h"
#include "daemon/window/daemon_quit.h"
#include "daemon/window/server_administration.h"
#include "platform/base/merl_home.h"
#include "platform/testing/scoped_env.h"
#include "platform/ui/testing/scripted_user.h"
#include "platform/ui/tray_frame.h"
#include "registry/ktxccdlg.h"
#include "utility/settings/merl_profile.h"

namespace {

namespace fs = std::filesystem;
using merl::ui::TrayCall;
using Kind = merl::ui::TrayCall::Kind;
using Strings = std::vector<std::string>;

constexpr char kTitle[] = "MERL Daemon - Port 4200";

void post(const TcpDaemonWindow& window, std::uint32_t message, std::uint64_t param1,
          std::uint64_t param2 = 0) {
  ASSERT_FALSE(merl::postWindowMessage(window.windowHandle(), {message, param1, param2}));
}

// The window's calls of one kind.
std::vector<TrayCall> callsOf(Kind kind) {
  std::vector<TrayCall> result;
  for (const auto& call : merl::ui::headlessTrayCalls())
    if (call.kind == kind) result.push_back(call);
  return result;
}

// A window made as main makes it, and the program-wide pointer to it.
class DaemonWindow : public ::testing::Test {
 protected:
  void SetUp() override { merl::ui::clearHeadlessTrayCalls(); }
  void TearDown() override {
    delete daemonWindow;
    daemonWindow = nullptr;
    merl::daemon::setServerAdministration({});
  }
  TcpDaemonWindow& make(const std::string& title = kTitle, int normalMode = 1,
                        const std::string& serverName = "") {
    daemonWindow = new TcpDaemonWindow(title, normalMode, serverName);
    return *daemonWindow;
  }
  // Closes the window from its system menu after the messages posted so far, and runs its loop
  // until then.
  void runUntilClosed(TcpDaemonWindow& window) {
    post(window, merl::ui::kSystemCommandMessage, merl::ui::kClose);
    window.run();
    EXPECT_TRUE(window.closing());
  }
};

TEST_F(DaemonWindow, TrayIconCarriesTheTitleAndRightClickShowsTheMenu) {
  TcpDaemonWindow& window = make();
  const auto added = callsOf(Kind::kAddTrayIcon);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].id, kTrayIconId);
  EXPECT_EQ(added[0].number, kTrayCallbackMessage);
  EXPECT_EQ(added[0].text, kTitle);
  EXPECT_EQ(callsOf(Kind::kIcon).size(), 1u);

  // Only the low 16 bits of the second parameter name the mouse event.
  post(window, kTrayCallbackMessage, kTrayIconId, 0x70000u | merl::ui::kRightButtonDown);
  post(window, merl::ui::kCommandMessage, kMenuQuit);
  window.run();

  const auto menus = callsOf(Kind::kPopupMenu);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].menuIds,
            (std::vector<unsigned long>{5002, 5003, 5004, 0, 5005, 5006, 0, 5007}));
  for (const auto& item : window.popupMenu().items()) {
    if (item.id != 0) {
      EXPECT_FALSE(item.text.empty()) << item.id;
    }
  }
  EXPECT_TRUE(window.closing());
  EXPECT_EQ(callsOf(Kind::kDeleteTrayIcon).size(), 1u);
  // The frame came back from where the menu was shown, hidden as it was.
  EXPECT_EQ(window.frame().position(), (merl::ui::Point{}));
  EXPECT_FALSE(window.frame().visible());
}

TEST_F(DaemonWindow, LeftClickShowsTheWindowAndMinimizeHidesIt) {
  TcpDaemonWindow& window = make();
  post(window, kTrayCallbackMessage, kTrayIconId, merl::ui::kLeftButtonUp);
  post(window, 5008, 0);                                 // not the window's: nothing happens
  post(window, kTrayCallbackMessage, kTrayIconId, 512);  // a mouse move: nothing happens
  post(window, merl::ui::kSystemCommandMessage, merl::ui::kMinimize);
  runUntilClosed(window);

  Strings seen;
  for (const auto& call : merl::ui::headlessTrayCalls()) {
    if (call.kind == Kind::kShow) seen.push_back("show");
    if (call.kind == Kind::kHide) seen.push_back("hide");
    if (call.kind == Kind::kPopupMenu) seen.push_back("menu");
  }
  // Shown by the click, hidden by the minimize, hidden again by the close.
  EXPECT_EQ(seen, (Strings{"show", "hide", "hide"}));
  EXPECT_EQ(callsOf(Kind::kDeleteTrayIcon).size(), 1u);
}

TEST_F(DaemonWindow, AMenuThatFailsToShowIsTriedThreeTimes) {
  TcpDaemonWindow& window = make();
  merl::ui::failHeadlessPopupMenus(10);
  post(window, kTrayCallbackMessage, kTrayIconId, merl::ui::kRightButtonDown);
  runUntilClosed(window);
  EXPECT_EQ(callsOf(Kind::kPopupMenu).size(), 3u);
}

TEST_F(DaemonWindow, TipIsCutTo63Characters) {
  const std::string title(70, 'T');
  make(title);
  const auto added = callsOf(Kind::kAddTrayIcon);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].text, title.substr(0, 63));
}

TEST_F(DaemonWindow, OneServerModeHasNoTrayIcon) {
  TcpDaemonWindow& window = make(kTitle, 0, "ABC");
  EXPECT_TRUE(callsOf(Kind::kAddTrayIcon).empty());
  EXPECT_TRUE(callsOf(Kind::kIcon).empty());
  EXPECT_EQ(window.serverName(), "ABC");
}

TEST_F(DaemonWindow, QuitThatReachesAClosingWindowDoesNothingMore) {
  TcpDaemonWindow& window = make();
  TcpUserMsgHandler handler(&window);
  EXPECT_TRUE(handler.handleEvent({kDaemonQuit, 0, 0}));
  EXPECT_TRUE(window.closing());
  EXPECT_TRUE(handler.handleEvent({kDaemonQuit, 0, 0}));
  EXPECT_EQ(callsOf(Kind::kDeleteTrayIcon).size(), 1u);
  EXPECT_FALSE(handler.handleEvent({5013, 0, 0}));
}

TEST_F(DaemonWindow, MenuItemsStartToolsAndCallTheServerAdministration) {
  // Stand-ins for the tools, found on PATH, each recording how it was started.
  const fs::path bin = merl::merlHome() / "tools";
  fs::create_directories(bin);
  fs::create_directories(merl::merlHome() / "SYSTEM");
  const fs::path recorder = merl::programDir() / "merl_record_start";
  for (const char* tool : {"GWQCTCP", "GWQEPW", "KTXCSVRD"})
    fs::create_symlink(recorder, bin / tool);
  merl::testing::ScopedEnv path("PATH", (bin.string() + ":" + getenv("PATH")).c_str());

  std::vector<std::pair<std::string, bool>> administration;
  merl::ui::Window* owner = nullptr;
  merl::daemon::setServerAdministration({nullptr,
                                         [&](const char* name, std::uint32_t mode) {
                                           administration.emplace_back(
                                               "shutdown " + std::to_string(mode), name == nullptr);
                                           return std::uint16_t{0};
                                         },
                                         [&](const char* server, merl::ui::Window* window) {
                                           administration.emplace_back("libl", server == nullptr);
                                           owner = window;
                                         }});

  const std::pair<unsigned long, const char*> tools[] = {{kMenuCommunicationSetup, "GWQCTCP"},
                                                         {kMenuHostPassword, "GWQEPW"},
                                                         {kMenuServerDefinitions, "KTXCSVRD"}};
  for (const auto& [id, tool] : tools) {
    SCOPED_TRACE(tool);
    const fs::path record = merl::merlHome() / (std::string(tool) + ".record");
    merl::testing::ScopedEnv recordFile("MERL_RECORD_FILE", record.c_str());
    TcpDaemonWindow& window = make();
    post(window, merl::ui::kCommandMessage, id);
    runUntilClosed(window);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(record);
    std::string line, args;
    while (std::getline(in, line))
      if (line.rfind("arg ", 0) == 0) args += line.substr(4) + ";";
    EXPECT_EQ(args, std::string(tool) + ";");
    delete daemonWindow;
    daemonWindow = nullptr;
  }

  TcpDaemonWindow& window = make();
  post(window, merl::ui::kCommandMessage, kMenuShutDownServers);
  post(window, merl::ui::kCommandMessage, kMenuLibraryList);
  runUntilClosed(window);
  EXPECT_EQ(administration,
            (std::vector<std::pair<std::string, bool>>{{"shutdown 1", true}, {"libl", true}}));
  EXPECT_EQ(owner, &window.frame());
}

// Unbound, the menu item opens the request library's library-list window over the frame.
TEST_F(DaemonWindow, LibraryListItemOpensTheLibraryListWindow) {
  merl::ui::testing::ModelDriver driver;
  const merl::ui::Window* owner = nullptr;
  merl::ui::testing::ScriptedUser user(
      driver, {[&](merl::ui::FrameWindow& libl, merl::ui::testing::Driver& d) {
        owner = libl.owner();
        d.close(libl);
      }});
  TcpDaemonWindow& window = make();
  post(window, merl::ui::kCommandMessage, kMenuLibraryList);
  runUntilClosed(window);
  EXPECT_EQ(user.shown(), std::vector<unsigned long>{311});
  EXPECT_EQ(owner, &window.frame());
}

// The active-server table, filled with 20 entries whose XCB bytes are all 0xA5 except the
// daemon-served flag and the alias; entry i is daemon-served when i is odd.
class ActiveServerTable : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 20; ++i) {
      XCB xcb;
      std::memset(&xcb, 0xA5, sizeof xcb);
      xcb.daemonConnected = i % 2;
      std::memset(xcb.alias, 0, sizeof xcb.alias);
      std::memcpy(xcb.alias, name(i).data(), name(i).size());  // how the entry is removed
      ASSERT_EQ(SMSDLGregister(name(i).c_str(), "ZR/600", &xcb), 0) << i;
    }
  }
  void TearDown() override {
    for (int i = 0; i < 20; ++i) VDEExitProc(name(i).c_str());
  }
  static std::string name(int i) { return "SRV" + std::to_string(i); }
  static std::vector<unsigned char> tableBytes() {
    const auto* table = reinterpret_cast<const unsigned char*>(SMSDLGactive(nullptr));
    return {table, table + 20 * sizeof(ActTabEntry)};
  }
};

TEST_F(ActiveServerTable, ResetClearsTheDaemonBytesOfDaemonServedEntriesOnly) {
  using merl::daemon::Sessions;
  for (const Sessions sessions : {Sessions::kKept, Sessions::kCleared}) {
    // Each of the daemon's bytes of the daemon-served entries; the session byte when asked.
    std::vector<std::size_t> expected;
    for (std::size_t entry = 1; entry < 20; entry += 2)
      for (std::size_t offset = 0; offset < 70; ++offset)
        if ((offset >= 4 && offset <= 11) || (offset >= 56 && offset <= 59) || offset >= 62 ||
            (offset == 60 && sessions == Sessions::kCleared))
          expected.push_back(entry * sizeof(ActTabEntry) + offsetof(ActTabEntry, xcb) + offset);
    const auto before = tableBytes();
    merl::daemon::resetActiveServers(sessions);
    const auto after = tableBytes();
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i] == after[i]) continue;
      EXPECT_EQ(after[i], 0) << i;
      changed.push_back(i);
    }
    EXPECT_EQ(changed, expected);
    TearDown();
    SetUp();
  }
}

TEST_F(ActiveServerTable, OneServerWindowResetsOnlyWhenItGoes) {
  merl::ui::clearHeadlessTrayCalls();
  const auto before = tableBytes();
  auto window = std::make_unique<TcpDaemonWindow>(kTitle, 0, "ABC");
  EXPECT_EQ(tableBytes(), before);
  window.reset();
  EXPECT_NE(tableBytes(), before);
}

// The request library's list of signed-on servers in the settings store.
class SignedOnServers : public ::testing::Test {
 protected:
  void SetUp() override {
    MERLProfile profile("Application settings", "KTXCMERL.INI", 0);
    if (profile.containsApplication("COMM")) profile.removeApplication("COMM");
  }
  static Strings keys() {
    MERLProfile profile("Application settings", "KTXCMERL.INI", 0);
    return profile.containsApplication("COMM") ? profile.keyNames("COMM") : Strings{};
  }
  static void set(const char* key, const char* value) {
    MERLProfile profile("Application settings", "KTXCMERL.INI", 0);
    profile.setText(key, value, "COMM");
  }
};

TEST_F(SignedOnServers, CleanUpDeletesEveryListedServerAndTheList) {
  for (const char* key : {"SRVA", "KEEP", "SRVB", "SRVC"}) set(key, "1");
  set("serverList", "SRVA SRVB  SRVC");
  merl::daemon::cleanUpSignedOnServers();
  EXPECT_EQ(keys(), Strings{"KEEP"});
}

TEST_F(SignedOnServers, EmptyOrMissingListDeletesNoOtherKey) {
  set("KEEP", "1");
  set("serverList", "");
  merl::daemon::cleanUpSignedOnServers();
  EXPECT_EQ(keys(), Strings{"KEEP"});
  merl::daemon::cleanUpSignedOnServers();  // no list at all: the store's failure is ignored
  EXPECT_EQ(keys(), Strings{"KEEP"});
}

}  // namespace
