// A filtered member list, a compile and a syntax check with real processes: on a STRMERL host
// server job of the simulated host behind a running workstation daemon, and the list and the
// compile on a daemon-served alias of the same host, whose requests the daemon's worker carries
// out through the host's dispatcher program.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "hostsim/files/source_member.h"
#include "request/ktxcreq.h"
#include "request/testing/list_variant.h"
#include "request/testing/member_host.h"

namespace merl::request {
namespace {

using testing::MemberHost;

constexpr std::uint16_t kSyntaxErrors = 577;

using Variant = testing::ListVariant;

class MemberListRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.seedCheckedMembers();
    host_.seed("MYLIB/QTXTSRC(BETA)", {{100, 230101, MemberHost::text("Beta")}}, "DOC1");
    host_.seed("MYLIB/QTXTSRC(GAMMA)", {{100, 230101, MemberHost::text("Gamma")}}, "RPG");
    ASSERT_TRUE(host_.start()) << host_.failure();
  }

  static std::vector<std::string> listNames(const Variant& variant) {
    std::string selection = "MYLIB/QTXTSRC(*ALL) MBRTYPE(T*, DOC?)";
    const std::string before = selection;
    ADECB* stream = nullptr;
    const std::uint16_t rc = variant.openList(variant.server, selection.data(), 0, &stream);
    EXPECT_EQ(selection, before);
    if (rc != kAdeOk) {
      ADD_FAILURE() << "open: " << rc;
      return {};
    }
    std::vector<std::string> names;
    for (;;) {
      char record[512];
      std::uint16_t length = 0;
      const std::uint16_t read = variant.read(stream, record, sizeof record, &length);
      if (read != kAdeOk) {
        EXPECT_EQ(read, kAdeEndOfData);
        break;
      }
      const std::string entry(record, length);
      names.push_back(entry.substr(0, entry.find(' ')));
    }
    EXPECT_EQ(variant.close(stream), kAdeOk);
    return names;
  }

  static void compileProg(const Variant& variant) {
    char member[256] = "MYLIB/PROG";
    std::uint32_t value = 0;
    std::uint32_t indicator = 0;
    char info[256] = {};
    ADECB* stream = nullptr;
    ASSERT_EQ(
        variant.compile(variant.server,
                        "SIMCOMPILE SRCMBR(MYLIB/QTXTSRC(PROG)) PGM(MYLIB/PROG) OPTION(*EVENTF)",
                        member, 0x2000, &value, &indicator, nullptr, info, &stream),
        kAdeOk);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(indicator, 1u);
    EXPECT_STREQ(member, "MYLIB/QSIMLIST(PROG)");
    EXPECT_STREQ(info, "PROG");
  }

  MemberHost host_;
};

TEST_F(MemberListRelayTest, OnTheStrmerlServer) {
  const Variant variant = testing::classicListVariant(MemberHost::kServer);
  EXPECT_EQ(listNames(variant), (std::vector<std::string>{"ALPHA", "BETA", "PROG"}));
  compileProg(variant);
  EXPECT_TRUE(host_.records("MYLIB/QSIMLIST(PROG)"));

  const std::string source = "CHGCURLIB CURLIB(MYLIB)\nNOSUCH\nCRTLIB";
  char answer[256];
  AdeSyntaxRequest request{static_cast<std::uint16_t>(source.size()), source.data()};
  AdeSyntaxReply reply{sizeof answer, answer, 0};
  ADECB* stream = nullptr;
  ASSERT_EQ(AdeOpenSyntaxCheck(MemberHost::kServer, 0, &request, &reply, &stream), kSyntaxErrors);
  EXPECT_STREQ(answer, "Command NOSUCH in library *LIBL not found.");
  char record[256];
  std::uint16_t length = 0;
  ASSERT_EQ(AdeRead(stream, record, sizeof record, &length), kAdeOk);
  EXPECT_STREQ(record, "Parameter LIB required.");
  EXPECT_EQ(AdeRead(stream, record, sizeof record, &length), kAdeEndOfData);
  EXPECT_EQ(AdeClose(stream), kAdeOk);
}

TEST_F(MemberListRelayTest, OnADaemonServedAlias) {
  const Variant variant = testing::servedListVariant(MemberHost::kServedServer);
  EXPECT_EQ(listNames(variant), (std::vector<std::string>{"ALPHA", "BETA", "PROG"}));
  compileProg(variant);
  EXPECT_TRUE(host_.records("MYLIB/QSIMLIST(PROG)"));
}

}  // namespace
}  // namespace merl::request
