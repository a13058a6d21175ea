// HSRVServers over the registry's active-server table: the servers are registered as the
// workstation's host jobs register them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/active_server_table.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/ktxcglob/testing/empty_shared_data.h"
#include "platform/ui/models/list_box.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"

namespace merl::request {
namespace {

class HsrvServersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(merl::testing::emptySharedData()); }
  static void activate(const char* name) {
    XCB xcb{};
    ASSERT_EQ(SMSDLGregister(name, "TKS_APPC", &xcb), 0) << name;
  }
};

TEST_F(HsrvServersTest, LocalFirstAliasAndAnAliasOfAllEightCharacters) {
  activate("PROD");
  activate("ABCDEFGH");
  HSRVServers servers(1, 0, 0, 0);
  EXPECT_EQ(servers.getAll(0), "LOCAL PROD ABCDEFGH ");
  EXPECT_EQ(servers.getFirst(), "PROD");
  EXPECT_EQ(servers.count(), 3);
  EXPECT_EQ(servers.refresh(), 3);
  EXPECT_EQ(servers.isActive("ABCDEFGH"), 1);
  EXPECT_EQ(servers.isActive("abcdefgh"), 0);
  EXPECT_EQ(servers.isActive("ABCDEFG"), 0);
}

TEST_F(HsrvServersTest, ProjectManagerEntriesOnlyIntoADropDown) {
  activate("PROD");
  HSRVServers servers(0, 1, 1, 1);
  EXPECT_EQ(servers.getAll(0), "PROD/PJM ");
  EXPECT_EQ(servers.isActive("LOCAL"), 1);
  merl::ui::ComboBox box;
  EXPECT_EQ(servers.loadDropDown(&box), 1);
  EXPECT_EQ(box.items(), (std::vector<std::string>{"</PJM>", "<PROD/PJM>"}));
  HSRVServers both(0, 1, 1, 0);
  merl::ui::ComboBox all;
  EXPECT_EQ(both.loadDropDown(&all), 2);
  EXPECT_EQ(all.items(), (std::vector<std::string>{"<>", "</PJM>", "<PROD>", "<PROD/PJM>"}));
}

TEST_F(HsrvServersTest, MarkedListAndAFirstKeptWithoutASecondEntry) {
  activate("PROD");
  HSRVServers servers(1, 0, 0, 0);
  EXPECT_EQ(servers.getAll(1), "<LOCAL> <PROD> ");
  ASSERT_TRUE(merl::testing::emptySharedData());
  EXPECT_EQ(servers.refresh(), 1);
  EXPECT_EQ(servers.getAll(0), "LOCAL ");
  EXPECT_EQ(servers.getFirst(), "PROD");
}

}  // namespace
}  // namespace merl::request
