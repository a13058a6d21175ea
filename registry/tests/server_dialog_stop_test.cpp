// Stopping a server from the server dialog, with real processes: a STRMERL host server job of
// the simulated host registered through the daemon KTXCTCPD, and servers of a helper process
// whose entries move while the dialog pauses.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/sleeper.h"
#include "platform/testing/command_process.h"
#include "platform/testing/test_directory.h"
#include "platform/ui/back_end.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/testing/scripted_user.h"
#include "registry/server_dialog.h"
#include "registry/server_lines.h"
#include "registry/tests/registry_fixture.h"
#include "request/testing/strmerl_relay.h"

namespace merl::registry::testing {
namespace {

using merl::testing::CommandProcess;
using merl::ui::FrameWindow;
using merl::ui::testing::Driver;
using merl::ui::testing::ScriptedUser;
using Lines = std::vector<std::string>;
using W = ServerDialog;

constexpr char kLocal[] = "LOCAL       LOCAL";

std::string active(const std::string& name) {
  return (name + "            ").substr(0, 12) + "Running";
}

// The helper process, and what the dialog's pause lets it do: remove one of its servers.
CommandProcess* pauseHelper = nullptr;
std::atomic<int> removalsDuringPause{0};

void removeDuringPause(std::uint32_t milliseconds) {
  if (milliseconds == 250 && pauseHelper != nullptr && pauseHelper->ask("remove EARLY") == "1")
    ++removalsDuringPause;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

class ServerDialogStop : public RegistryTest {
 protected:
  void TearDown() override {
    merl::setSleeper(nullptr);
    pauseHelper = nullptr;
  }

  static std::unique_ptr<CommandProcess> helper() {
    auto process = std::make_unique<CommandProcess>("registry_helper");
    EXPECT_EQ(process->readLine(), "ready");
    return process;
  }

  // Opens the dialog, selects line `line`, which must be `expected`, and presses Stop; the
  // lines afterwards.
  Lines stopLine(int line, const std::string& expected) {
    Lines after;
    ScriptedUser user(driver_, {[&](FrameWindow& w, Driver& d) {
                        const Lines& items = w.control(W::kServerBox)->items;
                        ASSERT_GT(items.size(), static_cast<std::size_t>(line));
                        ASSERT_EQ(items[line], expected);
                        d.select(w, W::kServerBox, line);
                        EXPECT_TRUE(d.shownEnabled(w, W::kStop));
                        d.press(w, W::kStop);
                        after = w.control(W::kServerBox)->items;
                        EXPECT_FALSE(d.shownEnabled(w, W::kStop));
                        EXPECT_EQ(d.shownText(w, W::kServerBox), lineName(expected));
                        d.press(w, W::kClose);
                      }});
    EXPECT_EQ(SMSDLGprompt(nullptr, nullptr), 1);
    return after;
  }

  merl::ui::testing::ModelDriver driver_;
  merl::ui::ScopedBackend headless_{merl::ui::headlessBackend()};
};

TEST_F(ServerDialogStop, AServerOfAHostJobIsStoppedAndOnlyItsEntryGoes) {
  auto other = helper();
  ASSERT_EQ(other->ask("register EARLY 600"), "0");
  const auto dir = merl::testing::freshTestDirectory("dialog-stop-");
  std::filesystem::create_directories(dir / "host/users");
  merl::request::testing::StrmerlRelayOptions options;
  options.servers = {"MERLHOST"};
  options.data = dir / "host";
  merl::request::testing::StrmerlRelay relay(options);
  ASSERT_TRUE(relay.ready()) << relay.failure();
  ASSERT_EQ(other->ask("register LATE 600"), "0");
  define("MERLHOST", 1);  // defined, but not listed as configured once stopped
  ASSERT_EQ(names(), table({"EARLY", "MERLHOST", "LATE"}));
  const auto before = data().nActiveServers;

  EXPECT_EQ(stopLine(2, active("MERLHOST")), (Lines{kLocal, active("EARLY"), active("LATE")}));
  // The daemon has seen its channel end and given the server up.
  EXPECT_TRUE(relay.waitForTrace("SrvRegister", "SMS de-registration Rc=0."));
  EXPECT_EQ(SMSDLGactive("MERLHOST"), nullptr);
  EXPECT_NE(SMSDLGactive("EARLY"), nullptr);
  EXPECT_NE(SMSDLGactive("LATE"), nullptr);
  EXPECT_EQ(data().nActiveServers, before - 1);
  EXPECT_EQ(relay.stop(), 0);
}

// The channel of a helper's server cannot be opened, so the stop leaves its entry in use; while
// the dialog pauses, the entry before it goes and it moves down a place. The dialog removes the
// stopped server's entry, not the one now at its old place.
TEST_F(ServerDialogStop, TheStoppedServersEntryIsFoundAgainAfterThePause) {
  auto other = helper();
  for (const char* name : {"EARLY", "STUCK", "LATE"})
    ASSERT_EQ(other->ask(std::string("register ") + name + " 600"), "0");
  const auto before = data().nActiveServers;
  pauseHelper = other.get();
  merl::setSleeper(removeDuringPause);

  EXPECT_EQ(stopLine(2, active("STUCK")), (Lines{kLocal, active("EARLY"), active("LATE")}));
  EXPECT_EQ(removalsDuringPause, 1);
  EXPECT_EQ(names(), table({"LATE"}));
  EXPECT_EQ(data().nActiveServers, before - 2);
}

}  // namespace
}  // namespace merl::registry::testing
