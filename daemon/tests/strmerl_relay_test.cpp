// The classic road end to end with real processes: the daemon KTXCTCPD, the simulated host's
// STRMERL job registering its server through it, and this process as the request library's
// client of the server's IPC channel.

#include "request/testing/strmerl_relay.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/active_server_table.h"
#include "hostsim/data_files.h"
#include "hostsim/host_text.h"
#include "hostsim/source_member.h"
#include "platform/ktxcglob/ipc_channel.h"
#include "platform/named/named_object_dir.h"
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

}  // namespace
