// Server administration over a table as the daemon fills it: a STRMERL job of the simulated host
// behind its real channel (PROD), a daemon-served alias (VSERV), a host server registered without
// a channel (NOCHAN), a remote server (REMOTE1) and configured servers that are not active.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/active_server_table.h"
#include "hostsim/model/host_model.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/ktxcglob/testing/empty_shared_data.h"
#include "platform/testing/test_directory.h"
#include "platform/ui/models/list_windows.h"
#include "registry/ktxccdlg.h"
#include "registry/server_definitions.h"
#include "registry/settings_path.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/testing/host_job_channel.h"
#include "request/testing/unreachable_daemon.h"
#include "utility/settings/merl_profile.h"
#include "utility/environment/util_env.h"

namespace merl::request {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The address as the registry stores it: zero-padded to 17 bytes.
std::string address17(const std::string& text) { return text + std::string(17 - text.size(), '\0'); }

class ServerAdminTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(merl::testing::emptySharedData());
    char iniDir[272] = {};
    UtilGetIniDir(iniDir, 270);
    iniPath_ = std::string(iniDir) + "/" + registry::kIniFileName;
    MERLProfile profile(iniPath_.c_str(), registry::kIniFileName, 0);
    if (profile.containsApplication(registry::kServersApplication))
      profile.removeApplication(registry::kServersApplication);

    dir_ = merl::testing::freshTestDirectory("server-admin-");
    model_ = std::make_unique<hostsim::HostModel>(dir_);
    host_ = std::make_unique<testing::HostJobChannel>(*model_,
                                                      testing::HostJobChannelOptions{"PROD"});

    XCB served{};
    std::memcpy(served.alias, "VSERV", 5);
    std::memcpy(served.address, "10.0.0.5", 8);
    served.daemonConnected = 1;
    served.hostCcsid = 37;
    ASSERT_EQ(SMSDLGregister("VSERV", "600", &served), 0);
    XCB noChannel{};
    std::memcpy(noChannel.address, "10.1.2.3", 8);
    std::memcpy(noChannel.hostSerial, "S1234567890", 11);  // the whole field, no NUL
    noChannel.keepActive = 0;
    ASSERT_EQ(SMSDLGregister("NOCHAN", "TKS_APPC", &noChannel), 0);
    XCB remote{};
    ASSERT_EQ(SMSDLGregister("REMOTE1", "TCP", &remote), 0);
  }
  void TearDown() override { host_->stop(); }

  void define(const std::string& name) {
    ServerDefinition definition{};
    std::memcpy(definition.name, name.data(), name.size());
    std::memcpy(definition.hostType, "ZR/600", 6);
    MERLProfile(iniPath_.c_str(), registry::kIniFileName, 0)
        .setBinary(name.c_str(),
                   std::string(reinterpret_cast<const char*>(&definition), sizeof definition),
                   registry::kServersApplication);
  }

  static std::uint16_t activeCount() {
    KtxcglobLock lock;
    return ktxcglobData()->nActiveServers;
  }

  const testing::UnreachableDaemon daemon_;
  std::string iniPath_;
  fs::path dir_;
  std::unique_ptr<hostsim::HostModel> model_;
  std::unique_ptr<testing::HostJobChannel> host_;
};

TEST_F(ServerAdminTest, AliasListsLinesOfNineOrEighteenBytes) {
  struct Case {
    const char* server;
    std::uint32_t flags;
    std::string lines;
    std::uint16_t count;
  };
  const Case cases[] = {
      {nullptr, 0, "LOCAL   \0PROD    \0NOCHAN  \0\0"s, 3},
      {"", 0x10, "LOCAL   \0PROD    \0VSERV   \0NOCHAN  \0\0"s, 4},
      {nullptr, 0x100, "PROD    \0\0"s, 1},
      {"PROD/PJM", 0x80000000, "PROD     600     \0\0"s, 1},
      {"prod extra", 0, "PROD    \0\0"s, 1},
      {"LOCAL", 0x80000000, "LOCAL    LOCAL   \0\0"s, 1},
      {"REMOTE1", 0, "\0"s, 0},
      {"PRODUCTION", 0, "\0"s, 0},
  };
  for (const Case& c : cases) {
    std::string out(379, '\x7f');
    EXPECT_EQ(AdeAlias(c.server, c.flags, out.data()), c.count) << c.server << " " << c.flags;
    EXPECT_EQ(out.substr(0, c.lines.size()), c.lines) << c.server << " " << c.flags;
    EXPECT_EQ(out[c.lines.size()], '\x7f');
  }
  std::string out(379, '\x7f');
  EXPECT_EQ(VDEAlias(nullptr, 0, out.data()), 4);
  EXPECT_EQ(out.substr(0, 37), "LOCAL   \0PROD    \0VSERV   \0NOCHAN  \0\0"s);
}

TEST_F(ServerAdminTest, FirstHostServerIsPaddedToEightAndNotTerminated) {
  std::string alias(10, '\x7f');
  EXPECT_EQ(QVDEFIRST(0, alias.data()), 0);
  EXPECT_EQ(alias, "PROD    \x7f\x7f");
  ASSERT_TRUE(merl::testing::emptySharedData());
  alias.assign(10, '\x7f');
  EXPECT_EQ(QVDEFIRST(0, alias.data()), 2);
  EXPECT_EQ(alias, std::string(10, '\x7f'));
}

TEST_F(ServerAdminTest, ServerInfoCountsFillsAndStopsShort) {
  define("CFGONE");
  define("CFGTWO");
  define("PROD");  // active: not counted again
  std::uint32_t count = 0;
  EXPECT_EQ(AdeServerInfo(nullptr, &count, 0), 0);
  EXPECT_EQ(count, 1u + 3u + 2u);

  ServerInfoRecord records[8];
  std::memset(records, 0x5a, sizeof records);
  count = 2;
  EXPECT_EQ(AdeServerInfo(records, &count, 0), 388);
  for (int i = 2; i < 8; ++i) EXPECT_EQ(records[i].appc, 0x5a5a5a5au) << i;

  std::memset(records, 0x5a, sizeof records);
  count = 8;
  ASSERT_EQ(VDEServerInfo(records, &count, 0), 0);
  ASSERT_EQ(count, 6u);
  EXPECT_STREQ(records[0].name, "LOCAL");
  EXPECT_STREQ(records[0].hostType, "LOCAL");
  EXPECT_EQ(records[0].keepActive, 1);
  EXPECT_STREQ(records[1].name, "PROD");
  EXPECT_STREQ(records[2].name, "VSERV");
  const ServerInfoRecord& noChannel = records[3];
  const auto* bytes = reinterpret_cast<const unsigned char*>(&noChannel);
  EXPECT_EQ(noChannel.appc, 1u);
  EXPECT_EQ(bytes[4], 1);  // active
  EXPECT_EQ(noChannel.zrHost, 0u);
  EXPECT_EQ(noChannel.keepActive, 0);
  EXPECT_EQ(std::string(noChannel.name, 9), "NOCHAN\0\0\0"s);
  EXPECT_EQ(std::string(noChannel.hostType, 23), "TKS_APPC" + std::string(15, '\0'));
  EXPECT_EQ(std::string(noChannel.hostSerial, 11), "S1234567890");
  EXPECT_EQ(std::string(noChannel.address, 17), address17("10.1.2.3"));
  EXPECT_EQ(bytes[73], 0);
  EXPECT_EQ(records[4].active, 0u);  // configured, not active
  EXPECT_EQ(records[6].appc, 0x5a5a5a5au);

  count = 8;
  ASSERT_EQ(AdeServerInfo(records, &count, 0x100), 0);
  EXPECT_STREQ(records[0].name, "PROD");  // no workstation, only "600" hosts
}

TEST_F(ServerAdminTest, SingleServerInfoNeverYieldsTheWorkstationOrAConfiguredServer) {
  define("CFGONE");
  struct Case {
    const char* name;
    std::uint16_t result;
  };
  for (const Case c : {Case{"PROD", 0}, Case{"CFGONE", 21}, Case{"LOCAL", 21}, Case{"", 129},
                       Case{"prod", 21}}) {
    ServerInfoRecord record{};
    std::strcpy(record.name, c.name);
    std::uint32_t count = 1;
    EXPECT_EQ(AdeServerInfo(&record, &count, 0x80), c.result) << c.name;
    EXPECT_EQ(count, 1u);
    if (c.result == 0) {
      EXPECT_STREQ(record.hostType, "600");
      EXPECT_EQ(record.active, 1u);
    }
  }
  std::uint32_t count = 1;
  EXPECT_EQ(AdeServerInfo(nullptr, &count, 0x80), 133);
  EXPECT_EQ(AdeServerInfo(nullptr, nullptr, 0), 133);
  ServerInfoRecord record{};
  count = 0;
  EXPECT_EQ(AdeServerInfo(&record, &count, 0), 133);
}

TEST_F(ServerAdminTest, HostTypeXcbAndAddressMapping) {
  define("CFGONE");
  char type[9] = {};
  EXPECT_EQ(AdeHostType("prod", type), 0);
  EXPECT_STREQ(type, "600");
  EXPECT_EQ(VDEHostType(nullptr, type), 0);
  EXPECT_STREQ(type, "LOCAL");
  EXPECT_EQ(AdeHostType("CFGONE", type), 21);
  EXPECT_EQ(AdeHostType("NOSUCH", type), 32751);

  EXPECT_EQ(AdeXCB("LOCAL"), nullptr);
  EXPECT_EQ(AdeXCB("NOSUCH"), nullptr);
  ASSERT_NE(AdeXCB("nochan"), nullptr);
  EXPECT_EQ(AdeXCB("nochan"), &SMSDLGactive("NOCHAN")->xcb);
  EXPECT_EQ(VDEXCB("VSERV"), &SMSDLGactive("VSERV")->xcb);
  // The daemon path's is a copy, taken under the table's lock.
  const std::optional<XCB> copy = daemonPath().xcb("VSERV");
  ASSERT_TRUE(copy);
  EXPECT_EQ(std::memcmp(&*copy, &SMSDLGactive("VSERV")->xcb, sizeof(XCB)), 0);

  char server[9] = "LOCAL";
  char address[17] = "untouched";
  EXPECT_EQ(AdeMapServerName(server, 0x80, address), 7);
  EXPECT_STREQ(address, "untouched");
  std::strcpy(server, "nochan");
  EXPECT_EQ(AdeMapServerName(server, 0x80, address), 0);
  EXPECT_EQ(std::string(address, 17), address17("10.1.2.3"));

  std::memcpy(address, address17("10.0.0.5").data(), 17);
  server[0] = '\0';
  EXPECT_EQ(AdeMapServerName(server, 0x40, address), 0);
  EXPECT_STREQ(server, "VSERV");
  std::memcpy(address, address17("10.9.9.9").data(), 17);
  EXPECT_EQ(AdeMapServerName(server, 0x40, address), 21);
  EXPECT_EQ(AdeMapServerName(server, 0, address), 133);
  server[0] = '\0';
  EXPECT_EQ(AdeMapServerName(server, 0x80, address), 133);
}

TEST_F(ServerAdminTest, HostBusyFollowsTheChannelAndTheBusyByte) {
  define("CFGONE");
  EXPECT_EQ(AdeHostBusy("LOCAL"), 0);
  EXPECT_EQ(AdeHostBusy("PROD"), 0);
  EXPECT_EQ(AdeHostBusy("NOCHAN"), -300);
  EXPECT_EQ(AdeHostBusy("CFGONE"), 21);
  EXPECT_EQ(AdeHostBusy("NOSUCH"), 32751);

  // A client holding PROD's channel on a thread of its own.
  std::promise<void> opened;
  std::promise<void> release;
  std::thread holder([&] {
    int error = 0;
    IpcChannel* channel = IpcOpen("PROD", kIpcClient, &error);
    opened.set_value();
    release.get_future().wait();
    IpcClose(channel);
  });
  opened.get_future().wait();
  EXPECT_EQ(AdeHostBusy("PROD"), 20);
  EXPECT_EQ(VDEHostBusy("prod"), 20);
  release.set_value();
  holder.join();
  EXPECT_EQ(AdeHostBusy("PROD"), 0);

  EXPECT_EQ(VDEHostBusy("VSERV"), 0);
  SMSDLGactive("VSERV")->xcb.busy = 1;
  EXPECT_EQ(VDEHostBusy("VSERV"), 20);
  EXPECT_EQ(AdeHostBusy("VSERV"), -300);  // no channel on the classic path
}

TEST_F(ServerAdminTest, ShutdownEndsTheJobAndLeavesDaemonServedServersRunning) {
  EXPECT_EQ(AdeShutdown("local", 1), 128);
  EXPECT_EQ(AdeShutdown("REMOTE", 1), 128);
  EXPECT_EQ(AdeShutdown("ABCDEFGHI", 1), 130);
  EXPECT_EQ(AdeShutdown("NOSUCH", 1), 21);
  EXPECT_EQ(VDEShutdown("VSERV", 1), 0);
  EXPECT_NE(SMSDLGactive("VSERV"), nullptr);

  const std::uint16_t before = activeCount();
  EXPECT_EQ(AdeShutdown("prod", 1), 0);
  EXPECT_EQ(SMSDLGactive("PROD"), nullptr);
  EXPECT_EQ(activeCount(), before);
  host_->stop();
  EXPECT_TRUE(host_->ended());
}

TEST_F(ServerAdminTest, ShutdownOfAllSparesKeptServers) {
  // PROD is kept active (the daemon's record says so); NOCHAN has no channel, so it stays too.
  EXPECT_EQ(AdeShutdown(nullptr, 2), 0);
  EXPECT_NE(SMSDLGactive("PROD"), nullptr);
  EXPECT_FALSE(host_->ended());
  EXPECT_EQ(AdeShutdown("prod", 2), 21);
  // Only "600" hosts: PROD ends, NOCHAN (TKS_APPC) is not asked.
  EXPECT_EQ(AdeShutdown(nullptr, 0x101), 0);
  EXPECT_EQ(SMSDLGactive("PROD"), nullptr);
  EXPECT_NE(SMSDLGactive("NOCHAN"), nullptr);
  EXPECT_NE(SMSDLGactive("VSERV"), nullptr);
}

TEST_F(ServerAdminTest, ListServersFillsTheBoxOfTheHandle) {
  std::set<std::string> expected{"LOCAL", "PROD", "NOCHAN"};
  // More than 512 bytes of configured names and host types.
  for (int i = 0; i < 60; ++i) {
    const std::string name = "CFG" + std::to_string(i);
    define(name);
    expected.insert(name);
  }
  ui::ListBox box;
  box.addAsLast("stale");
  const std::uint32_t handle = ui::registerListWindow(box);
  EXPECT_EQ(AdeListServers(handle), 0);
  ui::unregisterListWindow(handle);
  ASSERT_GE(box.items().size(), 3u);
  EXPECT_EQ(std::vector<std::string>(box.items().begin(), box.items().begin() + 3),
            (std::vector<std::string>{"LOCAL", "PROD", "NOCHAN"}));
  EXPECT_EQ(std::set<std::string>(box.items().begin(), box.items().end()), expected);
  EXPECT_EQ(box.items().size(), expected.size());
  EXPECT_EQ(AdeListServers(handle), 0);  // unknown now: nothing to do
}

}  // namespace
}  // namespace merl::request
