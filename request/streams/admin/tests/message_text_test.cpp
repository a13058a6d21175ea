// AdeMsgText and VDEMsgText end to end over both variants to the simulated host: its STRMERL jobs
// behind a running workstation daemon (classic), and the daemon's own alias, whose requests the
// daemon carries out with host program calls (daemon-served). The message file lies in the host's
// data directory, which the host reads at each request, so a cached answer shows itself by
// standing on after the file changed. The shadow-file cache lives in a directory of the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "request/ktxcreq.h"
#include "request/testing/member_host.h"
#include "request/testing/unreachable_daemon.h"

namespace merl::request {
namespace {

namespace fs = std::filesystem;
using testing::MemberHost;

constexpr std::uint32_t kFirst = 0x10000000;
constexpr std::uint32_t kNumber = 0x80000000;
constexpr std::uint32_t kSecond = 0x40000000;
constexpr std::uint32_t kThird = 0x20000000;
constexpr std::uint32_t kUseCache = 0x10;
constexpr std::uint32_t kRefresh = 0x80;
constexpr std::uint16_t kNoCachedAnswer = 705;

struct Variant {
  const char* name;
  const char* server;
  const char* keyHead;  // how the server's cache keys begin: its name, host, CCSID and code page
};
const Variant kVariants[] = {{"classic", MemberHost::kServer, "MERLHOST/SIMHOST 37 1252 "},
                             {"served", MemberHost::kServedServer, "SRVALICE/SRVALICE 37 1252 "}};
void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }

class MessageTextTest : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    writeMessages("ABC0001 30|ABC|Second text.|Third text.\n");
    ASSERT_TRUE(host_.start()) << host_.failure();
  }
  void writeMessages(const std::string& lines) {
    std::ofstream(host_.dir() / "libraries/MYLIB/MSGF.msgf") << lines;
  }
  // The call's code and text (the buffer up to its NUL).
  struct Answer {
    std::uint16_t rc;
    std::string text;
  };
  Answer ask(const std::string& key, std::uint32_t options, std::uint16_t capacity = 512) {
    std::vector<char> buffer(capacity, '\x7F');
    const std::uint16_t rc =
        VDEMsgText(GetParam().server, key.c_str(), options, buffer.data(), capacity);
    return {rc, rc == 0 ? std::string(buffer.data()) : std::string()};
  }

  MemberHost host_;
  fs::path cache_ = merl::testing::freshTestDirectory("msgcache-");
  merl::testing::ScopedEnv cacheDir_{"MERLCACHEDIR", cache_.c_str()};
};

TEST_P(MessageTextTest, TheSelectedItemsComeOneALine) {
  const struct {
    const char* key;
    std::uint32_t options;
    std::uint16_t rc;
    const char* text;
  } cases[] = {
      {"ABC0001 MSGF", kNumber | kFirst, 0, "ABC\n 30"},
      {"ABC0001 MYLIB/MSGF", kFirst | kNumber | kSecond | kThird, 0,
       "ABC\n 30\nSecond text.\nThird text."},
      {"abc0001 msgf", kThird, 0, "Third text."},
      {"ABC0001 MSGF", 0, 0, ""},
      {"CPF9810", kFirst | kNumber, 0, "Library &1 not found.\n 40"},
      {"CPF9810 QSYS/QCPFMSG", kNumber, 0, " 40"},
      {"ABC0002 MSGF", kFirst, 295, ""},
      {"ABC0001 NOFILE", kFirst, 291, ""},
      {"ABC0001 QGPL/MSGF", kFirst, 291, ""},
  };
  for (const auto& c : cases) {
    const Answer a = ask(c.key, c.options);
    EXPECT_EQ(a.rc, c.rc) << c.key;
    EXPECT_EQ(a.text, c.text) << c.key;
  }
  // A key whose first byte is below a blank is an LL field of host bytes, sent as it is.
  const std::vector<std::uint8_t> host = MemberHost::text("ABC0001 MSGF");
  std::string field(2, '\0');
  field[1] = static_cast<char>(host.size());
  field.append(host.begin(), host.end());
  char buffer[64];
  ASSERT_EQ(VDEMsgText(GetParam().server, field.c_str(), kFirst, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "ABC");
}

TEST_P(MessageTextTest, ACachedTextIsAnsweredFromItsShadowFileUntilARefresh) {
  EXPECT_EQ(ask("ABC0001 MSGF", kFirst | kNumber | kUseCache).text, "ABC\n 30");
  writeMessages("ABC0001 31|XYZ\n");
  // The host now holds another text: the cache answers without asking it.
  EXPECT_EQ(ask("ABC0001 MSGF", kFirst | kNumber | kUseCache).text, "ABC\n 30");
  EXPECT_EQ(ask("ABC0001 MSGF", kFirst | kNumber).text, "XYZ\n 31");
  EXPECT_EQ(ask("ABC0001 MSGF", kFirst | kNumber | kUseCache | kRefresh).text, "XYZ\n 31");
  EXPECT_EQ(ask("ABC0001 MSGF", kFirst | kNumber | kUseCache).text, "XYZ\n 31");

  // An LL-field key is kept under the hexadecimal text of its bytes.
  const std::string field = std::string("\0\x03", 2) + "ABC";
  char buffer[64];
  EXPECT_EQ(VDEMsgText(GetParam().server, field.c_str(), kFirst | kUseCache, buffer, sizeof buffer),
            295);

  // The key: the server (its name, host, CCSID and code page), the options without the refresh,
  // the message key.
  std::ifstream control(cache_ / "KTXCACHE.");
  std::string version, entry, more;
  std::getline(control, version);
  std::getline(control, entry);
  EXPECT_EQ(version, "V3R6M1");
  const std::string key = GetParam().keyHead + std::string("90000010.ABC0001 MSGF");
  char head[16];
  std::snprintf(head, sizeof head, "000 01 %03zu", key.size());
  EXPECT_EQ(entry, head + key);
  EXPECT_FALSE(std::getline(control, more));
  // The failed fill of the LL-field key left nothing behind; the next one makes its entry.
  EXPECT_FALSE(fs::exists(cache_ / "KTXCACHE.001"));
  const std::vector<std::uint8_t> host = MemberHost::text("ABC0001 MSGF");
  std::string good(2, '\0');
  good[1] = static_cast<char>(host.size());
  good.append(host.begin(), host.end());
  ASSERT_EQ(VDEMsgText(GetParam().server, good.c_str(), kFirst | kUseCache, buffer, sizeof buffer),
            0);
  EXPECT_STREQ(buffer, "XYZ");
  std::ifstream again(cache_ / "KTXCACHE.");
  std::string lines((std::istreambuf_iterator<char>(again)), {});
  EXPECT_NE(lines.find(" 37 1252 10000010.000C"), std::string::npos) << lines;
}

// Each choice of texts is kept apart: a message asked for with its first level and without it
// gets from the cache what the host gives for each.
TEST_P(MessageTextTest, EachChoiceOfTextsHasItsOwnCachedAnswer) {
  const struct {
    std::uint32_t options;
    const char* text;
  } cases[] = {
      {kSecond | kFirst, "ABC\nSecond text."},
      {kSecond, "Second text."},
      {kFirst | kNumber, "ABC\n 30"},
      {kThird, "Third text."},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases)
      EXPECT_EQ(ask("ABC0001 MSGF", c.options | kUseCache).text, c.text) << round;
    // The second round is answered from the cache: the host's texts are gone by then.
    writeMessages("ABC0001 31|XYZ\n");
  }
}

TEST_P(MessageTextTest, AMessageTheHostDoesNotHaveIsNotCached) {
  EXPECT_EQ(ask("ABC0009 MSGF", kFirst | kUseCache).rc, 295);
  writeMessages("ABC0009 10|NOW THERE\n");
  EXPECT_EQ(ask("ABC0009 MSGF", kFirst | kUseCache).text, "NOW THERE");
}

TEST_P(MessageTextTest, ATextThatFillsTheWholeBufferLeavesNoRoomForItsEnd) {
  ask("ABC0001 MSGF", kFirst | kNumber | kUseCache);
  for (const bool cached : {true, false}) {
    // "ABC\n 30" is 7 bytes: with its NUL it needs 8.
    std::vector<char> buffer(16, '\x7F');
    const std::uint32_t options = kFirst | kNumber | (cached ? kUseCache : 0);
    EXPECT_EQ(VDEMsgText(GetParam().server, "ABC0001 MSGF", options, buffer.data(), 7), 130)
        << cached;
    EXPECT_EQ(std::string(buffer.data() + 7, 9), std::string(9, '\x7F')) << cached;
  }
  // From the shadow file the text and its NUL are all the buffer must hold.
  char buffer[8];
  EXPECT_EQ(VDEMsgText(GetParam().server, "ABC0001 MSGF", kFirst | kNumber | kUseCache, buffer,
                       sizeof buffer),
            0);
  EXPECT_STREQ(buffer, "ABC\n 30");
}

INSTANTIATE_TEST_SUITE_P(BothVariants, MessageTextTest, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

// Every record of a stream up to its end; *rc the code that ended it. A stream whose open failed
// (*rc nonzero on entry) is closed and gives none.
std::vector<std::string> readToEnd(ADECB* stream, std::uint16_t* rc) {
  std::vector<std::string> records;
  if (*rc != 0) {
    AdeClose(stream);
    return records;
  }
  char buffer[512];
  std::uint16_t length = 0;
  while ((*rc = AdeRead(stream, buffer, sizeof buffer, &length)) == 0)
    records.emplace_back(buffer, length);
  AdeClose(stream);
  return records;
}

// A list open and a member read with the cache: the second open is answered from its shadow
// file, not by the host, whose file has changed meanwhile. Once the server has gone, the cache
// still answers for it; a server never seen has nothing cached.
TEST(CachedOpens, TheSecondOpenIsAnsweredFromTheCacheAlsoOnceTheServerHasGone) {
  MemberHost host;
  host.seed("MYLIB/QTXTSRC(HELLO)", {{100, 230101, MemberHost::text("HELLO")}});
  host.seed("MYLIB/QTXTSRC(WORLD)", {{100, 230101, MemberHost::text("WORLD")}});
  ASSERT_TRUE(host.start()) << host.failure();
  const fs::path cache = merl::testing::freshTestDirectory("opencache-");
  merl::testing::ScopedEnv cacheDir("MERLCACHEDIR", cache.c_str());
  auto list = [](std::uint16_t* rc) {
    ADECB* stream = nullptr;
    *rc = AdeOpen(MemberHost::kServer, 2, kUseCache, const_cast<char*>("MYLIB/QTXTSRC(*ALL)"),
                  &stream);
    return readToEnd(stream, rc);
  };
  auto member = [](std::uint16_t* rc) {
    ADECB* stream = nullptr;
    char info[64];
    *rc = AdeOpenGet(MemberHost::kServer, "MYLIB/QTXTSRC(HELLO)", nullptr, kUseCache, info,
                     sizeof info, nullptr, &stream);
    return readToEnd(stream, rc);
  };
  std::uint16_t rc = 0;
  const std::vector<std::string> firstList = list(&rc);
  EXPECT_EQ(rc, 260);
  EXPECT_EQ(firstList.size(), 2u);
  const std::vector<std::string> firstMember = member(&rc);
  EXPECT_EQ(rc, 260);
  ASSERT_EQ(firstMember.size(), 1u);
  EXPECT_NE(firstMember[0].find("HELLO"), std::string::npos);
  ASSERT_EQ(host.changeAsAnotherJob("MYLIB/QTXTSRC(HELLO)", {"CHANGED"}), 0);
  ASSERT_EQ(host.changeAsAnotherJob("MYLIB/QTXTSRC(THIRD)", {"THIRD"}), 0);
  EXPECT_EQ(list(&rc), firstList);
  EXPECT_EQ(rc, 260);
  EXPECT_EQ(member(&rc), firstMember);
  EXPECT_EQ(rc, 260);
  ASSERT_EQ(host.relay().stop(), 0);
  // With the daemon gone, nothing may start another one (it would outlive the test).
  const testing::UnreachableDaemon noDaemon;
  EXPECT_EQ(list(&rc), firstList);
  EXPECT_EQ(rc, 260);
  EXPECT_EQ(member(&rc), firstMember);
  EXPECT_EQ(rc, 260);
  ADECB* stream = nullptr;
  EXPECT_EQ(AdeOpen("NONE", 2, kUseCache, const_cast<char*>("MYLIB/QTXTSRC(*ALL)"), &stream),
            kNoCachedAnswer);
  AdeClose(stream);
}

}  // namespace
}  // namespace merl::request
