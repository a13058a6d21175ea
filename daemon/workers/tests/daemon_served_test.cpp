// The daemon-served road end to end: the daemon KTXCTCPD as a process whose monitor registers the
// simulated hosts of the server table, the hosts in this process (KTXDSPCH and the product's
// request programs), and this process as the request library's client, whose requests go through
// the daemon's workers.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/base/data_files.h"
#include "hostsim/model/host_job.h"
#include "hostsim/programs/host_programs.h"
#include "hostsim/host/host_sim.h"
#include "platform/base/merl_home.h"
#include "platform/testing/command_process.h"
#include "platform/testing/free_port.h"
#include "platform/testing/test_directory.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/testing/served_aliases.h"
#include "utility/settings/merl_profile.h"

namespace {

namespace fs = std::filesystem;
using merl::testing::CommandProcess;
using namespace merl::request::testing;

constexpr auto kBound = std::chrono::seconds(30);
constexpr std::uint32_t kDataOnly = 0x400;  // the host sends and takes record data alone
constexpr std::size_t kPiece = 0x7000;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// `lines` numbered lines of `width` characters.
std::string memberText(int lines, std::size_t width, char fill) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    std::string line = "LINE " + std::to_string(i) + " ";
    line.resize(width, fill);
    text += line + "\n";
  }
  return text;
}

// A member's text as a download writes it: its lines with no line end after the last.
std::string downloaded(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// One simulated host in this process, at its own loopback address, with ALICE (current library
// ALIB, library list MYLIB QGPL) and the source file MYLIB/QTXTSRC.
struct Host {
  // `members` (name, text) are written before the host starts, which reads its source files then.
  Host(const fs::path& dir, const std::string& address,
       const std::vector<std::pair<std::string, std::string>>& members)
      : data(dir) {
    fs::create_directories(data / "libraries/MYLIB/QTXTSRC");
    fs::create_directories(data / "libraries/ALIB");
    fs::create_directories(data / "libraries/ULIB");
    fs::create_directories(data / "users");
    merl::hostsim::writeAtomically(data / "users/ALICE",
                                   "password SECRET\ncurlib ALIB\nliblist MYLIB QGPL\n");
    for (const auto& [name, text] : members) merl::hostsim::writeAtomically(member(name), text);
    merl::hostsim::HostSimOptions options;
    options.dataDir = data;
    options.address = address;
    sim = merl::hostsim::HostSim::startOnFreeOffset(options);
  }
  fs::path member(const std::string& name) const {
    return data / "libraries/MYLIB/QTXTSRC" / (name + ".TXT");
  }
  // The library lists of ALICE's remote-command jobs that are active.
  std::vector<std::vector<std::string>> jobLibraryLists() const {
    std::vector<std::vector<std::string>> lists;
    for (std::uint32_t n = 1; n < 1000; ++n) {
      merl::hostsim::Job probe;
      probe.number = n;
      if (auto job = sim->model().activeJob("QZRCSRVS", "ALICE", probe.numberText()))
        lists.push_back(job->libraryList());
    }
    return lists;
  }

  fs::path data;
  std::unique_ptr<merl::hostsim::HostSim> sim;
};

// The members the hosts start with.
std::string big() { return memberText(2500, 70, 'x'); }  // over four reply pieces
std::string one() { return memberText(1200, 60, 'a'); }
std::string two() { return memberText(1300, 50, 'b'); }
std::string keep() { return memberText(10, 40, 'k'); }

// Whether the thread `tid` of this process is in a timed pause.
bool pausing(pid_t tid) {
  if (tid == 0) return false;
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  in >> number;
  return number == SYS_clock_nanosleep || number == SYS_nanosleep;
}

bool holds(const std::vector<std::string>& list, const std::string& library) {
  return std::find(list.begin(), list.end(), library) != list.end();
}

class DaemonServedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path dir = merl::testing::freshTestDirectory("served-");
    hosts_.push_back(std::make_unique<Host>(
        dir / "host1", "127.0.0.1",
        std::vector<std::pair<std::string, std::string>>{
            {"BIG", big()}, {"ONE", one()}, {"KEEP", keep()}, {"SMALL", "one line\n"}}));
    hosts_.push_back(
        std::make_unique<Host>(dir / "host2", "127.0.0.2",
                               std::vector<std::pair<std::string, std::string>>{{"TWO", two()}}));
    // The daemon signs on with the credentials of the logon file; so does this process when it
    // reads an answer's user space.
    configureServedAliases(
        {{"ONESYS", "127.0.0.1", hosts_[0]->sim->portOffset(), "ALICE", "SECRET"},
         {"TWOSYS", "127.0.0.2", hosts_[1]->sim->portOffset(), "ALICE", "SECRET"}});

    daemon_ = std::make_unique<CommandProcess>(
        "KTXCTCPD", std::vector<std::string>{"-P=" + std::to_string(freePort())}, true);
    // Its output is read for as long as it runs, so that it never blocks on a full pipe.
    drain_ = std::thread([this] {
      while (daemon_->readLine(std::chrono::hours(1))) {
      }
    });
    ASSERT_TRUE(waitForActiveServer("ONESYS") && waitForActiveServer("TWOSYS"));
    ASSERT_TRUE(waitForDaemonWindow());
  }
  void TearDown() override {
    CommandProcess quit("KTXCTCPD", {"/quit"});
    quit.wait(kBound);
    if (daemon_->wait(kBound) < 0) daemon_->signal(SIGKILL);
    if (drain_.joinable()) drain_.join();
    removeServerTable();
  }

  Host& host(std::size_t i) { return *hosts_[i]; }
  // The daemon's exit status once it has ended within `bound`; -1 while it runs.
  int daemonEnded(std::chrono::milliseconds bound) { return daemon_->wait(bound); }
  fs::path local(const std::string& name) const { return merl::merlHome() / name; }

  std::uint16_t get(const char* server, const std::string& member, const fs::path& file) {
    std::string name = file.string();
    name.resize(260, '\0');
    return VDEGetFile(server, member.c_str(), name.data(), kDataOnly, nullptr);
  }
  std::uint16_t put(const char* server, const fs::path& file, std::string member) {
    member.resize(260, '\0');
    return VDEPutFile(server, file.c_str(), member.data(), kDataOnly, nullptr);
  }
  // A get on a thread of its own. The fixture keeps it, and its future waits for the get when it
  // goes, until after the tear-down has ended the daemon: a get the daemon holds ends with it,
  // also when a check ends the test early.
  struct Aside {
    std::atomic<pid_t> thread{0};  // the thread's id, once it runs
    std::future<std::uint16_t> result;
  };
  Aside& getAside(const char* server, std::string member, fs::path file) {
    Aside& aside = aside_.emplace_back();
    aside.result = std::async(std::launch::async, [=, this, &aside] {
      aside.thread = static_cast<pid_t>(::gettid());
      return get(server, member, file);
    });
    return aside;
  }

 private:
  std::vector<std::unique_ptr<Host>> hosts_;
  std::unique_ptr<CommandProcess> daemon_;
  std::thread drain_;
  std::deque<Aside> aside_;  // a deque: each stays where it is
};

TEST_F(DaemonServedTest, MembersOfSeveralPiecesGoBothWays) {
  // Over four reply pieces: the re-sends go on after the records delivered.
  ASSERT_GT(big().size(), 4 * kPiece);
  const fs::path file = local("big.txt");
  ASSERT_EQ(get("ONESYS", "MYLIB/QTXTSRC(BIG)", file), 0);
  EXPECT_EQ(readFile(file), downloaded(big()));

  // Edited and put back: an upload of more than three pieces leaves the member byte-exact.
  const std::string edited = memberText(2600, 72, 'y');
  std::ofstream(file, std::ios::binary | std::ios::trunc) << edited;
  ASSERT_EQ(put("ONESYS", file, "MYLIB/QTXTSRC(BIG)"), 0);
  ASSERT_EQ(get("ONESYS", "MYLIB/QTXTSRC(BIG)", local("back.txt")), 0);
  EXPECT_EQ(readFile(local("back.txt")), downloaded(edited));

  // The product library was in the job's list only for the calls.
  const auto lists = host(0).jobLibraryLists();
  ASSERT_FALSE(lists.empty());
  for (const auto& list : lists) EXPECT_FALSE(holds(list, "QMERL"));
}

TEST_F(DaemonServedTest, TwoAliasesSideBySide) {
  auto first = std::async(std::launch::async,
                          [&] { return get("ONESYS", "MYLIB/QTXTSRC(ONE)", local("one.txt")); });
  auto second = std::async(std::launch::async,
                           [&] { return get("TWOSYS", "MYLIB/QTXTSRC(TWO)", local("two.txt")); });
  ASSERT_EQ(first.get(), 0);
  ASSERT_EQ(second.get(), 0);
  EXPECT_EQ(readFile(local("one.txt")), downloaded(one()));
  EXPECT_EQ(readFile(local("two.txt")), downloaded(two()));
}

// A host call that hangs holds up only the later work of its own alias: a second request for it
// is taken, another alias is served meanwhile, and /QUIT ends the daemon at once.
TEST_F(DaemonServedTest, AHungHostCallHoldsUpNeitherOtherAliasesNorTheQuit) {
  // Set up, with a request done, before the host starts holding every program call.
  ASSERT_EQ(get("ONESYS", "MYLIB/QTXTSRC(SMALL)", local("small.txt")), 0);
  host(0).sim->faults().add("server=remote-command request=0x1003 delay-ms=600000");
  auto& hung = getAside("ONESYS", "MYLIB/QTXTSRC(ONE)", local("one.txt"));
  // The daemon has taken the request: its worker is on its way to the held call.
  ASSERT_TRUE(merl::testing::waitUntil(
      [] {
        const ActTabEntry* entry = SMSDLGactive("ONESYS");
        return entry != nullptr && entry->xcb.workerBusy != 0;
      },
      kBound));
  Aside& queued = getAside("ONESYS", "MYLIB/QTXTSRC(KEEP)", local("keep.txt"));
  auto& other = getAside("TWOSYS", "MYLIB/QTXTSRC(TWO)", local("two.txt")).result;
  ASSERT_EQ(other.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(other.get(), 0);
  // The second get of the held alias waits for the alias's session, in pauses: it is on its way
  // before the quit (one that began after it would start a daemon of its own, as it should).
  ASSERT_TRUE(merl::testing::waitUntil([&] { return pausing(queued.thread); }, kBound));
  EXPECT_EQ(readFile(local("two.txt")), downloaded(two()));

  // The quit does not wait for the call, held 600 s: well within the bound on a busy machine.
  const auto start = std::chrono::steady_clock::now();
  CommandProcess quit("KTXCTCPD", {"/quit"});
  EXPECT_EQ(quit.wait(kBound), 0);
  EXPECT_EQ(daemonEnded(kBound), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
  // The requesters of the held alias learn that the daemon has ended.
  ASSERT_EQ(hung.result.wait_for(kBound), std::future_status::ready);
  ASSERT_EQ(queued.result.wait_for(kBound), std::future_status::ready);
  EXPECT_NE(hung.result.get(), 0);
  EXPECT_NE(queued.result.get(), 0);
}

TEST_F(DaemonServedTest, AFailedPieceLeavesTheMemberUnchanged) {
  const std::string before = readFile(host(0).member("KEEP"));
  // The host's QUSCHGUS fails its second write into the upload space: the middle piece.
  const std::vector<std::uint8_t> uploadSpace = {0xe5, 0xc4, 0xc5, 0xd7, 0xe4,
                                                 0xe3, 0xc6, 0xc9, 0xd3, 0xc5};  // VDEPUTFILE
  auto spaces = std::make_shared<merl::hostsim::HostPrograms>();
  merl::hostsim::addUserSpacePrograms(*spaces, host(0).sim->userSpaces());
  auto writes = std::make_shared<std::atomic<int>>(0);
  host(0).sim->programs().addProgram(
      "QSYS", "QUSCHGUS", [spaces, writes, uploadSpace](merl::hostsim::HostCall& call, auto& p) {
        if (!p.empty() && p[0].data.size() >= uploadSpace.size() &&
            std::equal(uploadSpace.begin(), uploadSpace.end(), p[0].data.begin()) && ++*writes == 2)
          return call.fail("CPF3C14", "No write.", {});
        return spaces->callProgram(call, "QSYS", "QUSCHGUS", p);
      });
  const fs::path file = local("keep.txt");
  std::ofstream(file, std::ios::binary) << memberText(1500, 70, 'z');
  EXPECT_EQ(put("ONESYS", file, "MYLIB/QTXTSRC(KEEP)"), 133);
  EXPECT_EQ(readFile(host(0).member("KEEP")), before);

  // The next request of the requester goes through again.
  ASSERT_EQ(get("ONESYS", "MYLIB/QTXTSRC(KEEP)", local("again.txt")), 0);
  EXPECT_EQ(readFile(local("again.txt")), downloaded(keep()));
}

TEST_F(DaemonServedTest, ASavedLibraryListReachesTheJobBeforeTheNextRequest) {
  ASSERT_EQ(get("ONESYS", "MYLIB/QTXTSRC(SMALL)", local("small.txt")), 0);
  for (const auto& list : host(0).jobLibraryLists()) EXPECT_FALSE(holds(list, "ULIB"));

  // Saved as the library-list window saves it: the marks of the processes that applied the old
  // list go.
  {
    MERLProfile store("Application settings", "KTXCMERL.INI", 0);
    store.setText("0", "ULIB", "MERL Libarary List\\ONESYS");
    if (store.containsApplication("MERL Libarary List\\ONESYS\\Application"))
      store.removeApplication("MERL Libarary List\\ONESYS\\Application");
  }
  ASSERT_EQ(get("ONESYS", "MYLIB/QTXTSRC(SMALL)", local("small.txt")), 0);
  bool applied = false;
  for (const auto& list : host(0).jobLibraryLists()) applied = applied || holds(list, "ULIB");
  EXPECT_TRUE(applied);
}

}  // namespace
