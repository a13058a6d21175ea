// Sign-ons and library lists of programs that fork, with other processes signing on and writing
// meanwhile: the settings store that they all share keeps every row of everyone, and stays whole.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/base/sleeper.h"
#include "platform/testing/child_process.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/wait_until.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/services/library_list/library_list.h"
#include "runtime/host/security/security_manager.h"
#include "utility/settings/merl_profile.h"

namespace {

namespace fs = std::filesystem;
using merl::testing::ChildProcess;
using merl::testing::SignalPipe;

constexpr char kStore[] = "Application settings";

// Sign-ons wait for one another by the sign-on marker: here every pause is a twentieth of the one
// asked for, so that many processes take turns quickly (the number of looks stays the same).
void shortMarkerPauses() {
  merl::setSleeper([](std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds / 20));
  });
}

// Sign-ons to the servers `prefix`0 to `prefix`<count - 1>: each adds its name to the list of
// servers in the store, whether the server is active or not.
void signOnTo(const std::string& prefix, int count) {
  for (int i = 0; i < count; ++i) signon((prefix + std::to_string(i)).c_str());
}

// Rows of a program of its own, one write each.
void writeRows(const std::string& application, int count) {
  for (int i = 0; i < count; ++i)
    MERLProfile(kStore, "KTXCMERL.INI", 0)
        .setText(std::to_string(i).c_str(), "row", application.c_str());
}

// A server of the active-server table, registered by this process, which signs on to it with the
// credentials given here.
void registerServer(const char* name) {
  XCB xcb{};
  std::memcpy(xcb.alias, name, std::strlen(name));
  const std::string location = std::string(name) + "LOC";
  std::strncpy(xcb.address, location.c_str(), sizeof xcb.address - 1);
  xcb.busy = 1;
  SMSDLGregister(name, "600", &xcb);
  SecurityManager::setTempLogon("ALICE", "SECRET", location);
}

// What the store holds and says of itself, read once the processes have ended.
struct Store {
  std::string servers;  // the list of servers the sign-ons recorded
  std::vector<std::string> keys(const std::string& application) const {
    MERLProfile store(kStore, "KTXCMERL.INI", 0);
    return store.containsApplication(application.c_str()) ? store.keyNames(application.c_str())
                                                          : std::vector<std::string>{};
  }
  // The names `prefix`0 to `prefix`<count - 1> that the list lacks.
  std::vector<std::string> missing(const std::string& prefix, int count) const {
    std::vector<std::string> lacking;
    for (int i = 0; i < count; ++i) {
      const std::string name = " " + prefix + std::to_string(i) + " ";
      if ((servers + " ").find(name) == std::string::npos) lacking.push_back(name);
    }
    return lacking;
  }
  // SQLite's check of the file: "ok" when it is whole.
  static std::string integrity() {
    const fs::path file =
        merl::NamedProfile::databaseFile(MERLProfile(kStore, "KTXCMERL.INI", 0).profileName());
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* check = nullptr;
      if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK)
        while (sqlite3_step(check) == SQLITE_ROW)
          result += reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
      sqlite3_finalize(check);
    }
    sqlite3_close_v2(db);
    return result;
  }
  static Store read() {
    Store store;
    MERLProfile profile(kStore, "KTXCMERL.INI", 0);
    if (profile.containsKey("serverList", "COMM"))
      store.servers = profile.textWithKey("serverList", "COMM");
    return store;
  }
};

// Waits until the process `pid`, which is not a child of this one, has ended; false when it has
// not within the bound (it is then killed).
bool awaitEnd(pid_t pid) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return true;  // gone already
  pollfd ended{pidfd, POLLIN, 0};
  const std::chrono::milliseconds bound = merl::testing::kWaitBound;
  const bool done = ::poll(&ended, 1, static_cast<int>(bound.count())) == 1;
  ::close(pidfd);
  if (!done) ::kill(pid, SIGKILL);
  return done;
}

// A program that signs on and forks, then ends while its child signs on to servers of its own,
// and other programs sign on and write rows of their own meanwhile: the child's rows, the
// others' and the parent's are all there, and the store is whole. Run more than once: what a
// connection carried over the fork loses depends on who closes the store when.
TEST(SignonForkTest, AParentThatEndsWhileItsChildSignsOnLosesNoRowOfAnyone) {
  shortMarkerPauses();
  constexpr int kChildRows = 40, kOthers = 4, kOtherRows = 10;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // A store of the round's own, which this process has not opened.
    const fs::path home = merl::merlHome() / ("parent-ends-" + std::to_string(round));
    merl::testing::ScopedEnv storeHome("MERL_HOME", home.c_str());
    SignalPipe parentEnded, childPid;
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
      signon("PARENT");
      const pid_t child = ::fork();
      if (child == 0) {
        if (parentEnded.receive() != 1) ::_exit(2);
        signOnTo("CHILD", kChildRows);
        std::exit(0);
      }
      childPid.sendU32(static_cast<std::uint32_t>(child));
      std::exit(child > 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(parent, &status, 0), parent);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const long child = childPid.receiveU32();
    ASSERT_GT(child, 0);
    parentEnded.send();
    std::vector<std::unique_ptr<ChildProcess>> others;
    others.push_back(std::make_unique<ChildProcess>([] {
      writeRows("WRITER", kOtherRows * kOthers);
      return 0;
    }));
    for (int other = 0; other < kOthers; ++other)
      others.push_back(std::make_unique<ChildProcess>([other] {
        signOnTo("OTHER" + std::to_string(other) + "X", kOtherRows);
        return 0;
      }));
    for (auto& process : others) EXPECT_EQ(process->wait(merl::testing::kWaitBound), 0);
    EXPECT_TRUE(awaitEnd(static_cast<pid_t>(child)));

    const Store store = Store::read();
    EXPECT_NE((store.servers + " ").find(" PARENT "), std::string::npos);
    EXPECT_EQ(store.missing("CHILD", kChildRows), std::vector<std::string>{});
    for (int other = 0; other < kOthers; ++other)
      EXPECT_EQ(store.missing("OTHER" + std::to_string(other) + "X", kOtherRows),
                std::vector<std::string>{});
    EXPECT_EQ(store.keys("WRITER").size(), static_cast<std::size_t>(kOtherRows * kOthers));
    EXPECT_EQ(Store::integrity(), "ok");
  }
}

// A program that signs on and forks, after which it and its child both go on signing on and
// applying the library list of a server, each marking it applied in the store; the parent ends
// first, and the child goes on with a server of its own while another program writes rows of its
// own. Every row of all three is there, and the store is whole.
TEST(SignonForkTest, AParentAndItsChildBothGoOnSigningOnAndSavingLibraryLists) {
  shortMarkerPauses();
  constexpr int kRows = 20;
  const fs::path home = merl::merlHome() / "both-go-on";
  merl::testing::ScopedEnv storeHome("MERL_HOME", home.c_str());
  SignalPipe childApplied, parentEnded, childPid, childResult;
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    registerServer("FORKLL");
    if (signon("FORKLL") != 0) std::exit(2);
    const pid_t child = ::fork();
    const std::string who = child == 0 ? "CHILD" : "PARENT";
    signOnTo(who, kRows);
    const int applied = refreshLIBL("FORKLL");
    if (child == 0) {
      childApplied.send(applied == 1 ? 1 : 2);
      if (parentEnded.receive() != 1) ::_exit(4);
      signOnTo("LATER", kRows);
      registerServer("CHILDLL");
      childResult.send(refreshLIBL("CHILDLL") == 1 ? 1 : 2);
      VDEExitProc("CHILDLL");
      std::exit(0);
    }
    childPid.sendU32(static_cast<std::uint32_t>(child));
    // The server goes with the parent, once the child has applied its list too.
    const bool childDone = childApplied.receive() == 1;
    VDEExitProc("FORKLL");
    std::exit(child > 0 && applied == 1 && childDone ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(parent, &status, 0), parent);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const long child = childPid.receiveU32();
  ASSERT_GT(child, 0);
  ChildProcess writer([] {
    writeRows("WRITER", kRows);
    return 0;
  });
  parentEnded.send();
  EXPECT_EQ(childResult.receive(), 1);
  EXPECT_EQ(writer.wait(merl::testing::kWaitBound), 0);
  ASSERT_TRUE(awaitEnd(static_cast<pid_t>(child)));

  const Store store = Store::read();
  for (const char* who : {"PARENT", "CHILD", "LATER"})
    EXPECT_EQ(store.missing(who, kRows), std::vector<std::string>{}) << who;
  const std::vector<std::string> both{std::to_string(parent), std::to_string(child)};
  std::vector<std::string> marked = store.keys(merl::request::marksApplication("FORKLL"));
  std::sort(marked.begin(), marked.end());
  std::vector<std::string> expected = both;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(marked, expected);
  EXPECT_EQ(store.keys(merl::request::marksApplication("CHILDLL")),
            std::vector<std::string>{std::to_string(child)});
  EXPECT_EQ(store.keys("WRITER").size(), static_cast<std::size_t>(kRows));
  EXPECT_EQ(Store::integrity(), "ok");
}

}  // namespace
