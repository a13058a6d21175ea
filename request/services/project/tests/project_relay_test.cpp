// Project-manager lists and queries with real processes: on a STRMERL host server job of the
// simulated host behind a running workstation daemon, and the list on a daemon-served alias of
// the same host, whose request the daemon's worker carries out through the host's dispatcher
// program; a cached list is then read with the host gone. Part records are read as the library
// decodes them, with NUL separators.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "hostsim/base/data_files.h"
#include "hostsim/base/host_text.h"
#include "platform/base/byte_order.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "request/ktxcreq.h"
#include "request/testing/member_host.h"
#include "request/testing/unreachable_daemon.h"

namespace merl::request {
namespace {

namespace fs = std::filesystem;
using testing::MemberHost;

constexpr std::uint32_t kGroups = 0x400;
constexpr std::uint32_t kUseCache = 0x10;
constexpr std::uint32_t kNulSeparators = 0x08;

class ProjectRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(host_.dir() / "projects");
    hostsim::writeAtomically(host_.dir() / "projects/PAYROLL",
                             "project PAY|101|Payroll\n"
                             "group DEV|DEVLIB|DEV|ABC|TEST|D1|*|Development\n"
                             "group TEST|TESTLIB|TST||PROD|||Test\n");
    ASSERT_TRUE(host_.start()) << host_.failure();
  }

  // The groups of PAYROLL (project, group and library), read to the end.
  static std::vector<std::string> groups(const char* server, std::uint32_t flags,
                                         std::uint16_t* rc) {
    const ADELIBIN in{kGroups | kNulSeparators | flags, 0xC0020000, 0, "PJM", "PRJ(PAYROLL)"};
    ADECB* stream = nullptr;
    std::vector<std::string> out;
    *rc = VDEOpenList2(server, &in, &stream);
    while (*rc == kAdeOk) {
      char record[256];
      std::uint16_t length = 0;
      *rc = VDERead(stream, record, sizeof record, &length);
      if (*rc == kAdeOk) out.emplace_back(record, length);
    }
    VDEClose(stream);
    return out;
  }

  MemberHost host_;
};

const std::vector<std::string> kGroupRecords{std::string("PAYROLL\0DEV\0DEVLIB\0\0", 20),
                                             std::string("PAYROLL\0TEST\0TESTLIB\0\0", 22)};

TEST_F(ProjectRelayTest, ListsOnBothVariantsAndQueriesOnTheStrmerlServer) {
  for (const char* server : {MemberHost::kServer, MemberHost::kServedServer}) {
    std::uint16_t rc = 0;
    EXPECT_EQ(groups(server, 0, &rc), kGroupRecords) << server;
    EXPECT_EQ(rc, kAdeEndOfData) << server;
  }

  ProjectEntry projects[2] = {};
  ASSERT_EQ(AdeQryPrj(MemberHost::kServer, "PAY", projects, sizeof projects, 0), kAdeOk);
  EXPECT_STREQ(projects[0].project, "PAYROLL");
  EXPECT_STREQ(projects[0].text, "Payroll");
  EXPECT_EQ(projects[1].project[0], '\0');
  GroupEntry groups[2] = {};
  ASSERT_EQ(AdeQryGroup(MemberHost::kServer, "PAYROLL", "DEV", groups, sizeof groups, 0), kAdeOk);
  EXPECT_STREQ(groups[0].library, "DEVLIB");
  EXPECT_EQ(groups[0].mark, 1u);
  EXPECT_EQ(groups[1].group[0], '\0');
}

// The cached list answers while the host's project has changed, and once the server has gone.
TEST_F(ProjectRelayTest, ACachedListNeedsNoHost) {
  const fs::path cache = merl::testing::freshTestDirectory("pjmrelaycache-");
  merl::testing::ScopedEnv cacheDir("MERLCACHEDIR", cache.c_str());
  std::uint16_t rc = 0;
  EXPECT_EQ(groups(MemberHost::kServer, kUseCache, &rc), kGroupRecords);
  EXPECT_EQ(rc, kAdeEndOfData);
  hostsim::writeAtomically(host_.dir() / "projects/PAYROLL",
                           "project PAY|101|Payroll\n"
                           "group DEV|DEVLIB|DEV|ABC|TEST|D1|*|Development\n");
  EXPECT_EQ(groups(MemberHost::kServer, 0, &rc).size(), 1u);
  EXPECT_EQ(groups(MemberHost::kServer, kUseCache, &rc), kGroupRecords);
  EXPECT_EQ(rc, kAdeEndOfData);
  ASSERT_EQ(host_.relay().stop(), 0);
  // With the daemon gone, nothing may start another one (it would outlive the test).
  const merl::request::testing::UnreachableDaemon noDaemon;
  EXPECT_EQ(groups(MemberHost::kServer, kUseCache, &rc), kGroupRecords);
  EXPECT_EQ(rc, kAdeEndOfData);
}

}  // namespace
}  // namespace merl::request
