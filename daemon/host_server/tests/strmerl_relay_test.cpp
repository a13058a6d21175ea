// The classic road end to end with real processes: the daemon KTXCTCPD, the simulated host's
// STRMERL job registering its server through it, and this process as the request library's
// client of the server's IPC channel.

#include "request/testing/strmerl_relay.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/active_server_table.h"
#include "hostsim/base/data_files.h"
#include "hostsim/base/host_text.h"
#include "hostsim/files/source_member.h"
#include "platform/ktxcglob/ipc_channel.h"
#include "platform/named/named_object_dir.h"
#include "platform/testing/command_process.h"
#include "platform/testing/test_directory.h"
#include "platform/testing/wait_until.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"

namespace {

namespace fs = std::filesystem;
using merl::request::testing::StrmerlRelay;

constexpr char kServer[] = "MERLHOST";
constexpr std::uint32_t kDataOnly = 0x400;  // the host sends and takes record data alone
// Trailing blanks, an empty line, a 0x1A byte and a run between shift-out and shift-in.
const std::string kMixed =
    "first line   \n\nend \x1A mark\nA\x0E\x0F"
    "B\nlast";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Whether some process holds the named object of the file (a shared lock on it).
bool held(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return locked;
}

class StrmerlRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = merl::testing::freshTestDirectory("relay-");
    fs::create_directories(dir_ / "host/libraries/MYLIB/QTXTSRC");
    fs::create_directories(dir_ / "host/users");
    merl::hostsim::writeAtomically(dir_ / "host/libraries/MYLIB/QTXTSRC/MIXED.TXT", kMixed + "\n");
    merl::hostsim::writeAtomically(dir_ / "host/users/ALICE", "liblist MYLIB QGPL\n");
  }
  merl::request::testing::StrmerlRelayOptions options() const {
    merl::request::testing::StrmerlRelayOptions o;
    o.servers = {kServer};
    o.data = dir_ / "host";
    return o;
  }
  // The data of the member's records as the host keeps them.
  std::vector<std::vector<std::uint8_t>> records(const std::string& member) const {
    const auto text = readFile(dir_ / "host/libraries/MYLIB/QTXTSRC" / (member + ".TXT"));
    std::vector<std::vector<std::uint8_t>> data;
    for (const auto& record : merl::hostsim::readMemberRecords(text, 37))
      data.push_back(record.data);
    return data;
  }

  fs::path dir_;
};

TEST_F(StrmerlRelayTest, MembersGoBothWaysAndTheServerEndsOnQuit) {
  StrmerlRelay relay(options());
  ASSERT_TRUE(relay.ready()) << relay.failure();
  const ActTabEntry* entry = SMSDLGactive(kServer);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->ownerPid, static_cast<std::uint32_t>(relay.daemonPid()));
  EXPECT_EQ(entry->xcb.hostClass, 6);
  EXPECT_EQ(entry->xcb.keepActive, 1u);
  EXPECT_EQ(entry->xcb.daemonConnected, 0u);
  EXPECT_EQ(entry->xcb.hostCcsid, 37u);

  std::string local = (dir_ / "mixed.txt").string();
  ASSERT_EQ(AdeGetFile(kServer, "MYLIB/QTXTSRC(MIXED)", local.data(), kDataOnly, nullptr), 0);
  EXPECT_EQ(readFile(local), kMixed);

  // An edited copy goes back and changes the member exactly.
  const std::string edited =
      "first line   \n\nchanged \x1A\nA\x0E\x0F"
      "B\nlast\nadded  ";
  std::ofstream(local, std::ios::binary | std::ios::trunc) << edited;
  std::string member = "MYLIB/QTXTSRC(MIXED)";
  ASSERT_EQ(AdePutFile(kServer, local.c_str(), member.data(), kDataOnly, nullptr), 0);
  std::string again = (dir_ / "again.txt").string();
  ASSERT_EQ(AdeGetFile(kServer, "MYLIB/QTXTSRC(MIXED)", again.data(), kDataOnly, nullptr), 0);
  EXPECT_EQ(readFile(again), edited);

  EXPECT_EQ(relay.stop(), 0);  // the job ended on the end record
  ASSERT_EQ(relay.jobLines().size(), 1u);
  EXPECT_NE(relay.jobLines()[0].find("STRMERL MERLHOST: "), std::string::npos);
  EXPECT_EQ(SMSDLGactive(kServer), nullptr);
  std::vector<std::vector<std::uint8_t>> expected;
  for (const char* line : {"first line   ", "", "changed \x1A",
                           "A\x0E\x0F"
                           "B",
                           "last", "added  "})
    expected.push_back(merl::hostsim::fromUtf8(line, 37));
  EXPECT_EQ(records("MIXED"), expected);

  // No named object is left: nobody holds one (a file without a holder counts as absent), but
  // the shared table that this process itself still holds.
  std::error_code ec;
  for (const auto& object : fs::directory_iterator(merl::named::objectDirectory(ec))) {
    if (object.path().filename().string().rfind("ktxcglob", 0) == 0) continue;
    EXPECT_FALSE(held(object.path())) << object.path();
  }
}

TEST_F(StrmerlRelayTest, EveryAnswerIsConfirmedToItsEndOnceTheClientCloses) {
  // The client reads a member's records up to its end mark and closes; the job's empty record
  // that ends the answer is read and confirmed then, not when the next request comes (the job
  // would wait for it until its limit and end).
  auto o = options();
  const fs::path log = dir_ / "host.log";
  o.hostOptions = {"--log", log.string()};
  StrmerlRelay relay(o);
  ASSERT_TRUE(relay.ready()) << relay.failure();
  const auto count = [&](const std::string& text) {
    const std::string content = readFile(log);
    std::size_t n = 0;
    for (auto at = content.find(text); at != std::string::npos; at = content.find(text, at + 1))
      ++n;
    return n;
  };
  std::string local = (dir_ / "mixed.txt").string();
  for (int get = 1; get <= 2; ++get) {
    ASSERT_EQ(AdeGetFile(kServer, "MYLIB/QTXTSRC(MIXED)", local.data(), kDataOnly, nullptr), 0);
    EXPECT_EQ(readFile(local), kMixed);
    const std::size_t requests = count("STRMERL MERLHOST: received ");
    EXPECT_TRUE(merl::testing::waitUntil([&] {
      return count("STRMERL MERLHOST: answer of ") == requests;
    })) << "get "
        << get << ": " << requests << " requests, " << count("STRMERL MERLHOST: answer of ")
        << " answers confirmed";
  }
  EXPECT_EQ(relay.stop(), 0);
}

TEST_F(StrmerlRelayTest, ShutdownAndBusyTestThroughTheRequestLibrary) {
  StrmerlRelay relay(options());
  ASSERT_TRUE(relay.ready()) << relay.failure();
  EXPECT_EQ(AdeHostBusy(kServer), 0);

  // Another client holds the channel: busy until it lets go.
  std::promise<void> opened, release;
  std::thread holder([&] {
    int error = 0;
    IpcChannel* channel = IpcOpen(kServer, kIpcClient, &error);
    opened.set_value();
    release.get_future().wait();
    if (channel) IpcClose(channel);
  });
  opened.get_future().wait();
  EXPECT_EQ(AdeHostBusy(kServer), 20);
  release.set_value();
  holder.join();
  EXPECT_EQ(AdeHostBusy(kServer), 0);

  EXPECT_EQ(AdeShutdown(kServer, 1), 0);
  EXPECT_EQ(SMSDLGactive(kServer), nullptr);
  EXPECT_TRUE(
      relay.waitForTrace("TcpMERLServer", "Server thread for MERLHOST has ended normally."));
  EXPECT_EQ(relay.stop(), 0);  // the job ended on the end record
}

// A client that gives up on an exchange the job answers late has gone: the relay ends that
// exchange, the client's end makes no more transactions, and the next client's GET is exact.
TEST_F(StrmerlRelayTest, AClientThatGaveUpInAnExchangeLeavesTheNextGetExact) {
  std::ofstream(dir_ / "host/faults") << "job=" << kServer << " delay-ms=4000\n";
  const fs::path log = dir_ / "host.log";
  auto o = options();
  o.hostOptions = {"--log", log.string()};
  StrmerlRelay relay(o);
  ASSERT_TRUE(relay.ready()) << relay.failure();

  merl::testing::CommandProcess client("ipc_channel_helper");
  client.send(std::string("open ") + kServer);
  ASSERT_EQ(client.readLine(), "0");
  client.send("write MYLIB/QTXTSRC(MIXED)");
  ASSERT_EQ(client.readLine(), "0");
  // The job holds the request; the client waits for the answer no longer than half a second.
  ASSERT_TRUE(merl::testing::waitUntil(
      [&] { return readFile(log).find("STRMERL MERLHOST: received ") != std::string::npos; }));
  client.send("bound 500");
  ASSERT_EQ(client.readLine(), "bound 500");
  client.send("read");
  const auto gaveUp = client.readLine();
  ASSERT_TRUE(gaveUp.has_value());
  EXPECT_EQ(gaveUp->substr(0, 2), "8 ") << "the read ends on its bound";
  EXPECT_EQ(readFile(log).find("STRMERL MERLHOST: answer of "), std::string::npos)
      << "the time-out came in the middle of the exchange";
  client.send("read");
  EXPECT_EQ(client.readLine().value_or("").substr(0, 5), "33 0 ") << "the end is spent";
  client.send("close");
  EXPECT_EQ(client.readLine(), "0");

  std::string local = (dir_ / "mixed.txt").string();
  ASSERT_EQ(AdeGetFile(kServer, "MYLIB/QTXTSRC(MIXED)", local.data(), kDataOnly, nullptr), 0);
  EXPECT_EQ(readFile(local), kMixed);
  EXPECT_EQ(relay.stop(), 0);
}

// A job that ends without its end record, idle or in the middle of a GET, by SIGTERM (the host
// closes its connection) or SIGKILL (the system does): its server goes with it, a new job of the
// same name registers, and the next GET is exact.
TEST_F(StrmerlRelayTest, AJobEndedWithoutItsEndRecordMakesWayForTheNextOfItsName) {
  using namespace std::chrono_literals;
  // Big enough that a GET is still under way when its first data are in the local file.
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + " of a big member\n";
  merl::hostsim::writeAtomically(dir_ / "host/libraries/MYLIB/QTXTSRC/BIG.TXT", big);
  big.pop_back();  // the local file has no line end after the last record
  const fs::path gets = dir_ / "gets";
  fs::create_directories(gets);
  const std::string local = (gets / "big.txt").string();
  const auto getBig = [&] {
    std::string path = local;
    return AdeGetFile(kServer, "MYLIB/QTXTSRC(BIG)", path.data(), kDataOnly, nullptr);
  };
  // The GET's temporary file beside the local one has data in it.
  const auto getUnderWay = [&] {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(gets, ec)) {
      if (entry.path().filename().string().rfind(".big.txt.", 0) == 0 &&
          fs::file_size(entry.path(), ec) > 0)
        return true;
    }
    return false;
  };

  struct Case {
    int signal;
    bool inGet;
  };
  for (const Case c :
       {Case{SIGTERM, false}, Case{SIGKILL, false}, Case{SIGTERM, true}, Case{SIGKILL, true}}) {
    SCOPED_TRACE(std::string(c.signal == SIGTERM ? "SIGTERM" : "SIGKILL") +
                 (c.inGet ? " in the middle of a GET" : " while idle"));
    fs::remove(local);
    StrmerlRelay relay(options());
    ASSERT_TRUE(relay.ready()) << relay.failure();
    std::future<std::uint16_t> get;
    if (c.inGet) {
      get = std::async(std::launch::async, getBig);
      ASSERT_TRUE(merl::testing::waitUntil(getUnderWay));
    }
    ASSERT_NE(relay.signalHost(c.signal), -1);
    if (c.inGet) {
      ASSERT_EQ(get.wait_for(60s), std::future_status::ready);
      const std::uint16_t rc = get.get();
      // Cut short, it fails; it may only succeed when it got everything first.
      if (rc == 0) {
        EXPECT_EQ(readFile(local), big);
      }
    }

    ASSERT_TRUE(relay.restartHost()) << relay.failure();
    EXPECT_TRUE(
        relay.waitForTrace("TcpAddSvrName", "Server name 'MERLHOST' added.", options().bound, 2));
    ASSERT_TRUE(merl::testing::waitUntil([] { return SMSDLGactive(kServer) != nullptr; }));
    ASSERT_EQ(getBig(), 0);
    EXPECT_EQ(readFile(local), big);
    EXPECT_EQ(relay.stop(), 0);  // the new job ended on the end record
  }
}

}  // namespace
