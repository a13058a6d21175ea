// GET and PUT of MERLSRV, run as a process, against the workstation daemon KTXCTCPD and a STRMERL
// host server job of the simulated host that registers its server with it (all three real
// processes): local copies, their origin attributes, the stamp check of the upload and its
// REPLACE retry, and the reported failures with their lines in KTXERROR.LOG.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/when_from_stamp.h"
#include "hostsim/base/data_files.h"
#include "hostsim/base/host_text.h"
#include "hostsim/files/source_member.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "request/ktxcreq.h"
#include "request/testing/strmerl_relay.h"
#include "tools/console/tests/merlsrv_run.h"

namespace merl::console {
namespace {

namespace fs = std::filesystem;
using merl::testing::readFile;
using testing::errorLog;
using testing::runMerlsrv;

constexpr std::int64_t kSeeded = 1700000000;  // 2023-11-14 22:13:20 UTC
constexpr char kMember[] = "MYLIB/QRPGSRC(PAYROLL)";

std::string attribute(const fs::path& file, const char* name) {
  char value[64] = {};
  std::uint16_t length = sizeof value;
  EXPECT_EQ(PRXGetEA(file.c_str(), name, nullptr, value, &length), 0);
  return std::string(value, length > 0 ? length - 1 : 0);
}

// The ".WHENFROM" value a get stores for a member changed at `changed`.
std::string codedStamp(std::int64_t changed) {
  StampBytes stamp{};
  const auto digits = hostsim::fromUtf8(hostsim::memberStamp(changed), 37);
  stamp[1] = static_cast<std::uint8_t>(digits.size());
  std::memcpy(stamp.data() + 2, digits.data(), digits.size());
  const StampBytes stored = encodeWhenFrom(stamp);
  std::string value(stored.begin(), stored.end());
  while (!value.empty() && value.back() == '\0') value.pop_back();  // as a read delivers it
  return value;
}

class MerlsrvTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::freshTmpDir();
    dir_ = merl::testing::freshTestDirectory("merlsrv-");
    local_ = dir_ / "local";
    fs::create_directories(local_);
    const fs::path host = dir_ / "host";
    fs::create_directories(host / "libraries/MYLIB/QRPGSRC");
    fs::create_directories(host / "libraries/MYLIB/QTXTSRC");
    fs::create_directories(host / "users");
    hostsim::writeAtomically(host / "libraries/MYLIB/QRPGSRC/PAYROLL.RPGLE", "C  ONE\nC  TWO\n",
                             kSeeded);
    hostsim::writeAtomically(host / "libraries/MYLIB/QTXTSRC/NOTES", "n\n", kSeeded);
    hostsim::writeAtomically(host / "users/ALICE", "liblist MYLIB QGPL\n");
    request::testing::StrmerlRelayOptions options;
    options.data = host;
    relay_ = std::make_unique<request::testing::StrmerlRelay>(options);
    ASSERT_TRUE(relay_->ready()) << relay_->failure();
  }
  void TearDown() override {
    if (relay_) {
      EXPECT_EQ(relay_->stop(), 0) << "the STRMERL job ended on the end record";
    }
  }

  // The data of the member's records as the host keeps them (its file is written back at once).
  std::vector<std::string> hostLines(const std::string& file, const std::string& member) {
    for (const auto& entry : fs::directory_iterator(dir_ / "host/libraries/MYLIB" / file)) {
      const std::string name = entry.path().filename().string();
      if (name != member && name.rfind(member + ".", 0) != 0) continue;
      std::vector<std::string> lines;
      for (const auto& record : hostsim::readMemberRecords(readFile(entry.path()), 37))
        lines.push_back(hostsim::toUtf8(record.data, 37));
      return lines;
    }
    return {"(missing)"};
  }
  // The member changed on the host by someone else.
  void changeOnHost() {
    const fs::path other = local_ / "other";
    ASSERT_EQ(runMerlsrv({"GET", "MERLHOST", kMember, other.string(), "(NOTAG"}).status, 0);
    std::ofstream(other, std::ios::binary) << "C  HOST";
    ASSERT_EQ(runMerlsrv({"PUT", "MERLHOST", other.string()}).status, 0);
  }

  fs::path dir_;
  fs::path local_;
  std::unique_ptr<request::testing::StrmerlRelay> relay_;
};

TEST_F(MerlsrvTransferTest, GetThenPutMovesTheMemberAndRecordsItsOrigin) {
  const fs::path file = local_ / "pay.rpg";
  const auto get = runMerlsrv({"GET", "merlhost", kMember, file.string()});
  ASSERT_EQ(get.status, 0) << ::testing::PrintToString(get.lines);
  EXPECT_EQ(get.lines, std::vector<std::string>{"GET OK: " + file.string() + " <-- " + kMember});
  // A text copy keeps each record's sequence number and date in front of its data.
  EXPECT_EQ(readFile(file), "000100000000C  ONE\n000200000000C  TWO");
  EXPECT_EQ(attribute(file, ".SEQNUM"), "600");
  EXPECT_EQ(attribute(file, ".HOSTNETNAME"), "MERLHOST");
  EXPECT_EQ(attribute(file, ".WHEREFROM"), kMember);
  EXPECT_EQ(attribute(file, ".WHENFROM"), codedStamp(kSeeded));

  std::ofstream(file, std::ios::binary) << "000100000000C  ONE\n000150000000C  NEW\n"
                                           "000200000000C  TWO";
  const auto put = runMerlsrv({"put", "MerlHost", file.string()});
  ASSERT_EQ(put.status, 0) << ::testing::PrintToString(put.lines);
  EXPECT_EQ(put.lines, std::vector<std::string>{"PUT OK: " + file.string() + " --> " + kMember});
  EXPECT_EQ(hostLines("QRPGSRC", "PAYROLL"), (std::vector<std::string>{"C  ONE", "C  NEW", "C  TWO"}));
  EXPECT_TRUE(errorLog().empty());
}

TEST_F(MerlsrvTransferTest, APutOfAMemberChangedOnTheHostIsRefusedUnlessReplaced) {
  const fs::path file = local_ / "pay.rpg";
  ASSERT_EQ(runMerlsrv({"GET", "MERLHOST", kMember, file.string()}).status, 0);
  changeOnHost();
  std::ofstream(file, std::ios::binary) << "C  MINE\n";

  const auto refused = runMerlsrv({"PUT", "MERLHOST", file.string(), kMember});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(hostLines("QRPGSRC", "PAYROLL"), std::vector<std::string>{"C  HOST"});
  // The message and its log lines.
  ASSERT_EQ(refused.lines.size(), 1u);
  EXPECT_NE(refused.lines[0].find("\"" + std::string(kMember) + "\""), std::string::npos)
      << refused.lines[0];
  const auto log = errorLog();
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(log.at(0), "===> MERLSRV PUT MERLHOST " + file.string() + " " + kMember + " ");
  EXPECT_EQ(log.at(1).substr(0, 7), "KTX2057");

  const auto replaced = runMerlsrv({"PUT", "MERLHOST", file.string(), "(", "replace"});
  EXPECT_EQ(replaced.status, 0) << ::testing::PrintToString(replaced.lines);
  EXPECT_EQ(hostLines("QRPGSRC", "PAYROLL"), std::vector<std::string>{"C  MINE"});
}

TEST_F(MerlsrvTransferTest, ABinaryGetKeepsNoStampSoItsPutIsNotChecked) {
  const fs::path file = local_ / "pay.bin";
  ASSERT_EQ(runMerlsrv({"GET", "MERLHOST", kMember, file.string(), "(BINARY", "NOTAG"}).status, 0);
  EXPECT_EQ(attribute(file, ".WHENFROM"), "");
  EXPECT_EQ(attribute(file, ".SEQNUM"), "OFF");
  changeOnHost();
  const auto put = runMerlsrv({"PUT", "MERLHOST", file.string(), "(", "BINARY"});
  EXPECT_EQ(put.status, 0) << ::testing::PrintToString(put.lines);
}

TEST_F(MerlsrvTransferTest, APutToAnotherMemberThanTheOriginSendsNoStamp) {
  const fs::path file = local_ / "pay.rpg";
  ASSERT_EQ(runMerlsrv({"GET", "MERLHOST", kMember, file.string()}).status, 0);
  changeOnHost();
  const auto put = runMerlsrv({"PUT", "MERLHOST", file.string(), "MYLIB/QRPGSRC(OTHER)"});
  EXPECT_EQ(put.status, 0) << ::testing::PrintToString(put.lines);
  EXPECT_EQ(hostLines("QRPGSRC", "OTHER"), (std::vector<std::string>{"C  ONE", "C  TWO"}));
}

TEST_F(MerlsrvTransferTest, FailuresQuoteWhatFailedAndAreLoggedOnceEach) {
  const std::string missing = "MYLIB/QRPGSRC(NOPE)";
  const std::string nowhere = (local_ / "no-such-directory/pay.rpg").string();
  const struct {
    std::vector<std::string> words;
    std::string messageId;
    std::string quoted;  // the insert
  } cases[] = {
      {{"GET", "MERLHOST", missing, (local_ / "nope").string()}, "KTX2066", missing},
      {{"GET", "MERLHOST", kMember, nowhere}, "KTX2029", nowhere},
  };
  std::vector<std::string> expectedLog;
  for (const auto& c : cases) {
    const auto run = runMerlsrv(c.words);
    EXPECT_EQ(run.status, 1) << c.messageId;
    ASSERT_EQ(run.lines.size(), 1u) << c.messageId;
    EXPECT_NE(run.lines[0].find("\"" + c.quoted + "\""), std::string::npos) << run.lines[0];
    std::string echo;
    for (const auto& word : c.words) echo += word + " ";
    expectedLog.push_back("===> MERLSRV " + echo);
    expectedLog.push_back(c.messageId + run.lines[0]);
  }
  // Each run appended its two lines, once.
  EXPECT_EQ(errorLog(), expectedLog);
}

TEST_F(MerlsrvTransferTest, ABuiltNameTakesTheExtensionOfTheSourceType) {
  merl::testing::ScopedEnv getDir("MERLGETDIR", (dir_.string() + "/g;").c_str());
  const auto run = runMerlsrv({"GET", "MERLHOST", "mylib/qrpgsrc(payroll)"});
  ASSERT_EQ(run.status, 0) << ::testing::PrintToString(run.lines);
  const fs::path built = dir_ / "g/PAYROLL.IRP";
  EXPECT_EQ(run.lines, std::vector<std::string>{"GET OK: " + built.string() + " <-- " + kMember});
  EXPECT_EQ(readFile(built), "000100000000C  ONE\n000200000000C  TWO");
}

TEST_F(MerlsrvTransferTest, TheResultLineGoesToTheOutputFileFollowedByAnEmptyLine) {
  const fs::path out = local_ / "out.txt";
  const fs::path file = local_ / "notes.txt";
  const auto run = runMerlsrv(
      {"GET", "MERLHOST", "MYLIB/QTXTSRC(NOTES)", file.string(), "(FILE=" + out.string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.lines.empty());
  EXPECT_EQ(readFile(out), "GET OK: " + file.string() + " <-- MYLIB/QTXTSRC(NOTES)\n\n");
}

}  // namespace
}  // namespace merl::console
