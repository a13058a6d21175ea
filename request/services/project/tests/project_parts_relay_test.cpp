// Project-manager parts with real processes: a part is checked out and resolved to its member,
// and a change recorded with the member's lock refreshed, on a STRMERL host server job of the
// simulated host behind a running daemon and on a daemon-served alias of the same host, whose
// requests the daemon's worker carries out through the host's dispatcher program. What the host
// ran is read from its log and its project file.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "hostsim/base/data_files.h"
#include "platform/testing/test_directory.h"
#include "request/ktxcreq.h"
#include "request/testing/command_window_recorder.h"
#include "request/testing/member_host.h"

namespace merl::request {
namespace {

namespace fs = std::filesystem;
using testing::MemberHost;

constexpr std::uint32_t kCheckOut = 0x80000000;
constexpr std::uint32_t kResolve = 0x40000000;

std::string fileText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of the log that name the project manager's programs and commands, without their
// times.
std::vector<std::string> partCalls(const std::string& log) {
  std::vector<std::string> calls;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    const std::string text = line.substr(blank + 1);
    if (text.rfind("QPJM/", 0) == 0 || text.rfind("CHKOUTPART ", 0) == 0 ||
        text.rfind("CHGPARTINF ", 0) == 0)
      calls.push_back(text);
  }
  return calls;
}

class ProjectPartsRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(host_.dir() / "projects");
    fs::create_directories(host_.dir() / "libraries/QGPL/QRPGSRC");
    fs::create_directories(host_.dir() / "libraries/QPJM");
    // The project manager's programs are found through the library list.
    hostsim::writeAtomically(host_.dir() / "users/ALICE",
                             "password SECRET\nliblist MYLIB QGPL QPJM\n");
    hostsim::writeAtomically(
        host_.dir() / "projects/PAYROLL",
        "project PAY|101|Payroll\n"
        "group DEV|MYLIB|DEV|ABC|TEST|D1||Development\n"
        "part DEV|RPG|PAYROLL|RPGLE||DEV|231114|101500|QGPL|QRPGSRC|Payroll\n"
        "part DEV|RPG|PAYCALC|RPGLE||DEV|231114|101500|MYLIB|QRPGSRC|Pay calculation\n"
        "part DEV|RPG|PAYTAX|RPGLE||DEV|231114|101500|MYLIB|QRPGSRC|Taxes\n");
    host_.seed("QGPL/QRPGSRC(PAYROLL)", {{100, 231114, MemberHost::text("C")}});
    host_.seed("MYLIB/QRPGSRC(PAYCALC)", {{100, 231114, MemberHost::text("C")}});
    host_.seed("MYLIB/QRPGSRC(PAYTAX)", {{100, 231114, MemberHost::text("C")}});
    // The first call of KTXCCOEN fails.
    hostsim::writeAtomically(host_.dir() / "faults", "program=KTXCCOEN times=1\n");
    ASSERT_TRUE(host_.start({}, true, {"--log", log_.string()})) << host_.failure();
  }

  std::vector<std::string> calls() const { return partCalls(fileText(log_)); }

  MemberHost host_;
  fs::path log_ = merl::testing::freshTestDirectory("pjmpartslog-") / "host.log";
  testing::CommandWindowRecorder windows_;
};

TEST_F(ProjectPartsRelayTest, APartIsCheckedOutResolvedAndChangedOnBothVariants) {
  char member[34];
  // The exit fails: 659, and nothing else runs.
  EXPECT_EQ(VDELibGetPart(MemberHost::kServer, kCheckOut, "PJM",
                          "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYROLL)", member),
            659);
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "QPJM/KTXCCOEN 'PAYROLL' 'DEV' 'RPG' 'PAYROLL' 'ALICE'"}));

  const struct {
    const char* server;
    const char* part;
    const char* member;
  } variants[] = {{MemberHost::kServer, "PAYCALC", "MYLIB/QRPGSRC(PAYCALC)"},
                  {MemberHost::kServedServer, "PAYTAX", "MYLIB/QRPGSRC(PAYTAX)"}};
  for (const auto& variant : variants) {
    SCOPED_TRACE(variant.server);
    const std::string partText =
        std::string("PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(") + variant.part + ")";
    std::size_t before = calls().size();
    // Resolving runs nothing on the host.
    ASSERT_EQ(VDELibGetPart(variant.server, kResolve, "PJM",
                            "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYROLL)", member),
              0);
    EXPECT_STREQ(member, "QGPL/QRPGSRC(PAYROLL)");
    EXPECT_EQ(calls().size(), before);

    ASSERT_EQ(VDELibGetPart(variant.server, kCheckOut, "PJM", partText.c_str(), member), 0);
    EXPECT_STREQ(member, variant.member);
    const std::vector<std::string> all = calls();
    const std::string names = std::string("'PAYROLL' 'DEV' 'RPG' '") + variant.part + "' 'ALICE'";
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
              (std::vector<std::string>{
                  "QPJM/KTXCCOEN " + names,
                  "CHKOUTPART PAYROLL/DEV/RPG/" + std::string(variant.part) + " by ALICE",
                  "QPJM/KTXCCOEX " + names + " '' 'MYLIB'"}));
    // Checked out here now: asked again, nothing runs.
    before = all.size();
    ASSERT_EQ(VDELibGetPart(variant.server, kCheckOut, "PJM", partText.c_str(), member), 0);
    EXPECT_EQ(calls().size(), before);

    // The change: the part's date moves on and the member's lock is taken again.
    MemberStamp lockArea;
    std::memset(lockArea.bytes, 0x7F, sizeof lockArea.bytes);
    ASSERT_EQ(VDELibChgPartInfo(variant.server, "PJM", partText.c_str(), variant.member, &lockArea),
              0);
    EXPECT_EQ(calls().back(),
              "CHGPARTINF PAYROLL/DEV/RPG/" + std::string(variant.part) + " by ALICE");
    const std::string project = fileText(host_.dir() / "projects/PAYROLL");
    EXPECT_NE(project.find(std::string("|") + variant.part + "|RPGLE|ALICE|DEV|"),
              std::string::npos);
    EXPECT_EQ(project.find(std::string("|") + variant.part + "|RPGLE|ALICE|DEV|231114|101500|"),
              std::string::npos);
    EXPECT_EQ(lockArea.bytes[1], 0x7F);
    EXPECT_NE(lockArea.bytes[2], 0x7F);
  }
}

}  // namespace
}  // namespace merl::request
