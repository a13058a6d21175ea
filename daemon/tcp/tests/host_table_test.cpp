#include "daemon/tcp/host_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

class HostTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    merl::daemon::clearHostTable();
    merl::daemon::setHostBusyProbe([this](const std::string& server) {
      asked_.push_back(server);
      auto it = answers_.find(server);
      return it == answers_.end() ? 0 : it->second;
    });
  }
  void TearDown() override {
    merl::daemon::setHostBusyProbe(nullptr);
    merl::daemon::clearHostTable();
  }

  std::map<std::string, int> answers_;  // the probe's answer per server; 0 for the others
  std::vector<std::string> asked_;      // the servers the probe was asked for
};

TEST_F(HostTableTest, HoldsTenEntries) {
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(TcpAddHostEntry("host" + std::to_string(i), "SRV" + std::to_string(i)), 0);
  EXPECT_EQ(TcpAddHostEntry("host10", "SRV10"), -1);
  EXPECT_EQ(TcpRemoveHostEntry("SRV4"), 0);
  EXPECT_EQ(TcpAddHostEntry("host10", "SRV10"), 0);
  answers_["SRV10"] = 20;
  EXPECT_EQ(TcpHostBusy("host10"), 20);
}

TEST_F(HostTableTest, RemovingMovesTheLastEntryIntoTheHole) {
  ASSERT_EQ(TcpAddHostEntry("h", "A"), 0);
  ASSERT_EQ(TcpAddHostEntry("x", "B"), 0);
  ASSERT_EQ(TcpAddHostEntry("h", "C"), 0);
  EXPECT_EQ(TcpRemoveHostEntry("A"), 0);
  EXPECT_EQ(TcpRemoveHostEntry("A"), -1);
  // C now stands in the first slot, so it answers for host h.
  answers_ = {{"C", 21}};
  EXPECT_EQ(TcpHostBusy("h"), 21);
  EXPECT_EQ(asked_, std::vector<std::string>{"C"});
  // Two slots stay in use: eight more fit.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(TcpAddHostEntry("y", "S" + std::to_string(i)), 0);
  EXPECT_EQ(TcpAddHostEntry("y", "S8"), -1);
}

TEST_F(HostTableTest, RemovingTheOnlyEntryFreesEverySlot) {
  ASSERT_EQ(TcpAddHostEntry("h", "A"), 0);
  EXPECT_EQ(TcpRemoveHostEntry("A"), 0);
  answers_ = {{"A", 20}};
  EXPECT_EQ(TcpHostBusy("h"), 0);
  EXPECT_TRUE(asked_.empty());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(TcpAddHostEntry("h", "S" + std::to_string(i)), 0);
}

TEST_F(HostTableTest, FirstServerOfAHostAnswersAndHostNamesMatchExactly) {
  ASSERT_EQ(TcpAddHostEntry("sysa.example", "FIRST"), 0);
  ASSERT_EQ(TcpAddHostEntry("sysa.example", "SECOND"), 0);
  answers_ = {{"FIRST", 0}, {"SECOND", 20}};
  EXPECT_EQ(TcpHostBusy("sysa.example"), 0);
  EXPECT_EQ(asked_, std::vector<std::string>{"FIRST"});
  asked_.clear();
  EXPECT_EQ(TcpHostBusy("SYSA.EXAMPLE"), 0);
  EXPECT_EQ(TcpHostBusy("sysa"), 0);
  EXPECT_TRUE(asked_.empty());
}

TEST_F(HostTableTest, AnyNonZeroProbeAnswerIsPassedOn) {
  ASSERT_EQ(TcpAddHostEntry("10.1.2.3", "SRV"), 0);
  for (int answer : {20, 21, -300, 0}) {
    answers_["SRV"] = answer;
    EXPECT_EQ(TcpHostBusy("10.1.2.3"), answer);
  }
}

}  // namespace
