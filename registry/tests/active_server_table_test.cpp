// The active-server table in one process: registration, look-up, removal and compaction.

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/testing/child_process.h"
#include "platform/testing/refused_system_calls.h"
#include "registry/act_tab.h"
#include "registry/tests/registry_fixture.h"

namespace merl::registry::testing {
namespace {

// The id of a process that has ended and been reaped.
std::uint32_t deadPid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return static_cast<std::uint32_t>(pid);
}

const auto kSelf = static_cast<std::uint32_t>(::getpid());

using ActiveServerTable = RegistryTest;

TEST_F(ActiveServerTable, RegistrationResults) {
  XCB xcb{};
  EXPECT_EQ(SMSDLGregister(nullptr, "600", &xcb), 9);
  EXPECT_EQ(SMSDLGregister("A", nullptr, &xcb), 9);
  EXPECT_EQ(SMSDLGregister("A", "600", nullptr), 9);
  struct Case {
    const char* name;
    const char* hostType;
    std::uint16_t result;
  };
  const Case cases[] = {
      {"a-b", "600", 11},        {"", "600", 11},
      {"ABCDEFGHI", "600", 11},  {"A B", "600", 11},
      {"LOCAL", "ABC", 85},      {"REMOTE", "ABC", 85},
      {"local", "ABC", 0},       {"remote1", "600", 85},
      {"Remote1", "ZR/600", 85}, {"REMOTEX", "x600y", 85},
      {"remote1", "ABC", 0},     {"REMOT", "600", 0},
      {"Srv#1", "600", 0},       {"SRV#1", "ABC", 52},
      {"srv#1", "600", 52},      {"ABCDEFGH", "LONGHOSTTYPE", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(registerServer(c.name, c.hostType), c.result) << c.name;
  EXPECT_EQ(names(), table({"local", "remote1", "REMOT", "Srv#1", "ABCDEFGH"}));
  EXPECT_EQ(data().nActiveServers, 5);

  // Found in any case; names and host types as given, cut to 8.
  ActTabEntry* local = SMSDLGactive("LOCAL");
  ASSERT_EQ(local, &data().actTab[0]);
  EXPECT_EQ(local->ownerPid, kSelf);
  EXPECT_EQ(SMSDLGactive("abcdefgh"), &data().actTab[4]);
  EXPECT_EQ(std::string(data().actTab[4].hostType, 9), std::string("LONGHOST\0", 9));
  EXPECT_EQ(SMSDLGactive("ABCDEFG"), nullptr);  // whole names only
  EXPECT_EQ(SMSDLGactive("NONE"), nullptr);
}

TEST_F(ActiveServerTable, TwentyFirstRegistrationIsRefused) {
  for (int i = 0; i < kActTabEntries; ++i)
    ASSERT_EQ(registerServer(("S" + std::to_string(i)).c_str()), 0) << i;
  EXPECT_EQ(registerServer("S20"), 85);
  EXPECT_EQ(data().nActiveServers, 20);
}

TEST_F(ActiveServerTable, KeepActiveComesFromTheStoredDefinition) {
  define("kept", 1);
  define("SPARED", 0);
  ASSERT_EQ(registerServer("KEPT", "600", xcbWith("", "", 0)), 0);
  ASSERT_EQ(registerServer("spared", "600", xcbWith("", "", 1)), 0);
  ASSERT_EQ(registerServer("OTHER", "600", xcbWith("", "", 7)), 0);
  EXPECT_EQ(SMSDLGactive("KEPT")->xcb.keepActive, 1u);
  EXPECT_EQ(SMSDLGactive("SPARED")->xcb.keepActive, 0u);
  EXPECT_EQ(SMSDLGactive("OTHER")->xcb.keepActive, 7u);  // no definition: as the caller passed
}

TEST_F(ActiveServerTable, TableIsHandedOutWhileTheCounterIsAboveZero) {
  EXPECT_EQ(SMSDLGactive(nullptr), nullptr);
  ASSERT_EQ(registerServer("ONE"), 0);
  EXPECT_EQ(SMSDLGactive(nullptr), data().actTab);
  // A stop frees the entry where it stands and leaves the counter.
  data().actTab[0].ownerPid = 0;
  EXPECT_EQ(SMSDLGactive(nullptr), data().actTab);
  EXPECT_EQ(SMSDLGactive("ONE"), nullptr);
  data().nActiveServers = 0;
  data().actTab[0].ownerPid = kSelf;
  EXPECT_EQ(SMSDLGactive(nullptr), nullptr);
  EXPECT_EQ(SMSDLGactive("ONE"), nullptr);
}

TEST_F(ActiveServerTable, FirstRegistrationOfANewBlockClearsEveryOwner) {
  data().actTab[3].ownerPid = static_cast<std::uint32_t>(::getppid());
  std::memcpy(data().actTab[3].name, "OLD", 3);
  ASSERT_EQ(registerServer("NEW"), 0);
  EXPECT_EQ(names(), table({"NEW"}));
  // Once only: later owners stay.
  data().actTab[5].ownerPid = static_cast<std::uint32_t>(::getppid());
  std::memcpy(data().actTab[5].name, "LATER", 5);
  ASSERT_EQ(registerServer("NEXT"), 0);
  EXPECT_EQ(names(), table({"NEW", "NEXT", "-", "-", "-", "LATER"}));
}

TEST_F(ActiveServerTable, EntryOfAnEndedProcessCountsAsFree) {
  std::uint32_t dead = deadPid();
  ASSERT_EQ(registerServer("FIRST"), 0);
  ASSERT_EQ(registerServer("GONE"), 0);
  ASSERT_EQ(registerServer("THIRD"), 0);
  data().actTab[1].ownerPid = dead;
  EXPECT_EQ(SMSDLGactive("GONE"), nullptr);
  EXPECT_EQ(names(), table({"FIRST", "-", "THIRD"}));
  // Taken over by the next registration; the count it still had is kept, not added to.
  EXPECT_EQ(registerServer("gone"), 0);
  EXPECT_EQ(names(), table({"FIRST", "gone", "THIRD"}));
  EXPECT_EQ(data().nActiveServers, 3);
}

// An entry of the process itself is seen in use without asking the system about its owner
// (kill and getpid are refused in the child), and a forked child owns its entries under its
// own id, not its parent's.
TEST_F(ActiveServerTable, OwnEntriesNeedNoSystemCall) {
  ASSERT_EQ(registerServer("PARENT"), 0);
  merl::testing::ChildProcess child([] {
    if (registerServer("CHILD") != 0) return 1;
    if (data().actTab[1].ownerPid != static_cast<std::uint32_t>(::getpid())) return 2;
    if (!merl::testing::refuseSystemCalls({SYS_kill, SYS_getpid}, ESRCH)) return 3;
    if (SMSDLGactive("CHILD") == nullptr) return 4;
    // The refusal is in place: the parent's entry now looks ended.
    if (SMSDLGactive("PARENT") != nullptr) return 5;
    return SMSDLGremoveOwned("CHILD") == 1 ? 0 : 6;
  });
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(names(), table({"PARENT"}));
}

// Entries in use are named; "-" is a free entry, "+" one whose owner has ended.
TEST_F(ActiveServerTable, RemovalMovesTheEntriesBehindDown) {
  struct Case {
    std::vector<std::string> before;
    int removed;
    std::vector<std::string> after;
  };
  std::vector<std::string> full, fullAfter;
  for (int i = 0; i < kActTabEntries; ++i) full.push_back("S" + std::to_string(i));
  fullAfter = full;
  fullAfter.erase(fullAfter.begin() + 5);
  const Case cases[] = {
      {{"P", "Q", "R"}, 0, {"Q", "R"}},
      {{"P", "Q", "-", "R"}, 0, {"Q", "-", "R"}},
      {{"P", "-", "R"}, 0, {"-", "-", "R"}},
      {{"P", "+", "R"}, 0, {"-", "-", "R"}},
      {{"P", "Q", "R", "+", "S"}, 0, {"Q", "R", "-", "S"}},
      {{"P", "Q", "R"}, 2, {"P", "Q"}},
      {full, 5, fullAfter},
      {full, 19, std::vector<std::string>(full.begin(), full.end() - 1)},
  };
  std::uint32_t dead = deadPid();
  for (const Case& c : cases) {
    SetUp();
    std::uint16_t count = 0;
    for (std::size_t i = 0; i < c.before.size(); ++i) {
      ActTabEntry& entry = data().actTab[i];
      if (c.before[i] == "-") continue;
      entry.ownerPid = c.before[i] == "+" ? dead : kSelf;
      std::memcpy(entry.name, c.before[i].data(), c.before[i].size());
      ++count;
    }
    data().nActiveServers = count;
    {
      KtxcglobLock lock;
      smsRemoveEntry(data(), c.removed);
    }
    EXPECT_EQ(names(), table(c.after)) << c.removed << " of " << c.before.size();
    EXPECT_EQ(data().nActiveServers, count - 1);
  }
}

TEST_F(ActiveServerTable, RemovingTheLastServerLeavesTheRestAndTheCounterAtZero) {
  ASSERT_EQ(registerServer("P"), 0);
  ASSERT_EQ(registerServer("Q"), 0);
  data().nActiveServers = 1;  // a stop freed Q without giving its count back
  {
    KtxcglobLock lock;
    smsRemoveEntry(data(), 0);
    EXPECT_EQ(data().nActiveServers, 0);
    EXPECT_EQ(names(), table({"-", "Q"}));  // no compaction once nothing counts as active
    smsRemoveEntry(data(), 1);
    EXPECT_EQ(data().nActiveServers, 0);  // never below zero
  }
}

TEST_F(ActiveServerTable, ExitProcFreesEveryEntryOfTheProcess) {
  ASSERT_EQ(registerServer("P"), 0);
  ASSERT_EQ(registerServer("Q"), 0);
  ASSERT_EQ(registerServer("R"), 0);
  ASSERT_EQ(registerServer("S"), 0);
  ASSERT_EQ(registerServer("T"), 0);
  const auto other = static_cast<std::uint32_t>(::getppid());  // another process's entries
  data().actTab[0].ownerPid = other;
  data().actTab[3].ownerPid = other;
  EXPECT_EQ(ExitProc(0), 1);
  EXPECT_EQ(names(), table({"P", "S"}));
  EXPECT_EQ(data().nActiveServers, 2);
  EXPECT_EQ(ExitProc(0), 1);
  EXPECT_EQ(names(), table({"P", "S"}));
}

TEST_F(ActiveServerTable, VdeExitProcMatchesAtMostEightCharactersOfTheAlias) {
  struct Case {
    const char* alias;    // in the XCB
    const char* address;  // behind it
    const char* given;    // to VDEExitProc
    bool removed;
  };
  const Case cases[] = {
      {"SYSTEMAB", "10.1.1.1", "SYSTEMABCD", true},  // 10 characters: the first 8 count
      {"SYSTEMAB", "X", "SYSTEMAB", true},           // runs on into a 1-character address
      {"SYSTEMAB", "X", "SYSTEMAB9", true},
      {"SYSTEMAB", "", "systemab", false},  // case counts
      {"SHORT", "host", "SHORT", true},
      {"SHORT", "host", "SHORTER", false},
      {"SHORTER", "host", "SHORT", false},
  };
  for (const Case& c : cases) {
    SetUp();
    ASSERT_EQ(registerServer("FIRST", "600", xcbWith("OTHER")), 0);
    ASSERT_EQ(registerServer("ALIASED", "600", xcbWith(c.alias, c.address)), 0);
    ASSERT_EQ(registerServer("LAST", "600", xcbWith("OTHER")), 0);
    EXPECT_EQ(VDEExitProc(c.given), 1);
    EXPECT_EQ(names(), c.removed ? table({"FIRST", "LAST"}) : table({"FIRST", "ALIASED", "LAST"}))
        << c.alias << " / " << c.given;
  }
  // Nothing is active: nothing happens.
  SetUp();
  ASSERT_EQ(registerServer("ALIASED", "600", xcbWith("A")), 0);
  data().nActiveServers = 0;
  EXPECT_EQ(VDEExitProc("A"), 1);
  EXPECT_EQ(names(), table({"ALIASED"}));
}

TEST_F(ActiveServerTable, XcbOfAChannelsServer) {
  ASSERT_EQ(registerServer("SRV1", "600", xcbWith("ALIAS1")), 0);
  int error = -1;
  IpcChannel* served = IpcOpen("srv1", kIpcServer, &error);
  ASSERT_NE(served, nullptr) << error;
  EXPECT_EQ(SMS_XCB(served), &SMSDLGactive("SRV1")->xcb);
  IpcChannel* other = IpcOpen("SRV2", kIpcServer, &error);
  ASSERT_NE(other, nullptr) << error;
  EXPECT_EQ(SMS_XCB(other), nullptr);
  EXPECT_EQ(SMS_XCB(nullptr), nullptr);
  IpcClose(other);
  IpcClose(served);
}

}  // namespace
}  // namespace merl::registry::testing
