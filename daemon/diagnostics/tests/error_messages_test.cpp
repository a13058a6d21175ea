#include "daemon/diagnostics/error_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "daemon/diagnostics/ip_error.h"
#include "daemon/testing/daemon_output.h"
#include "platform/resource/resource_library.h"
#include "platform/ui/testing/scripted_logon_prompt.h"

namespace {

using merl::daemon::testing::CapturedOutput;
using merl::ui::MessageBox;
using Icon = MessageBox::Icon;

TEST(TcpErrorStringId, MapsClassAndNumberToTheNetworkText) {
  const struct {
    int errorClass;
    int errorNumber;
    int id;
  } cases[] = {
      {0, 0, 3039},     {0, 10048, 3039}, {1, 10004, 3000}, {1, 10009, 3001}, {1, 10013, 3002},
      {1, 10014, 3003}, {1, 10022, 3004}, {1, 10024, 3005}, {1, 10035, 3006}, {1, 10036, 3007},
      {1, 10048, 3019}, {1, 10054, 3025}, {1, 10066, 3037}, {1, 10067, 3038}, {1, 10005, 3038},
      {1, 11001, 3038}, {2, 3, 3045},     {2, 4, 3047},     {2, 0, 3038},     {3, 0, 3041},
      {3, 99, 3041},    {10, 1, 3042},    {10, 2, 3043},    {10, 3, 3038},    {4, 1, 3038},
      {-1, 0, 3038},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TcpErrorStringId(c.errorClass, c.errorNumber), c.id)
        << c.errorClass << "/" << c.errorNumber;
  // Every id it gives has a text.
  merl::ResourceLibrary texts("KTXCTCPD");
  for (int id = 3000; id <= 3047; ++id) {
    if (id == 3040 || id == 3044 || id == 3046) continue;
    EXPECT_TRUE(texts.string(static_cast<unsigned long>(id))) << id;
  }
}

TcpErrorRecord makeRecord(int errorClass, int errorNumber, const std::string& text1,
                          const std::string& text2) {
  TcpErrorRecord record{};
  record.errorClass = errorClass;
  record.errorNumber = errorNumber;
  std::memcpy(record.text1, text1.data(), std::min(text1.size(), sizeof record.text1));
  std::memcpy(record.text2, text2.data(), std::min(text2.size(), sizeof record.text2));
  return record;
}

// The stored text with "%1" to "%3" replaced by the expected inserts, the last first, so that a
// marker inside an earlier insert is never replaced.
std::string expectedText(unsigned long id, const std::vector<std::string>& inserts) {
  std::string text = merl::ResourceLibrary("KTXCTCPD").string(id).value();
  for (std::size_t i = inserts.size(); i-- > 0;) {
    const std::string marker = "%" + std::to_string(i + 1);
    const auto at = text.find(marker);
    EXPECT_NE(at, std::string::npos) << marker << " in " << id;
    if (at != std::string::npos) text.replace(at, marker.size(), inserts[i]);
  }
  return text;
}

std::string networkText(unsigned long id) {
  return merl::ResourceLibrary("KTXCTCPD").string(id).value();
}

class TcpShowErrorTest : public ::testing::Test {
 protected:
  std::shared_ptr<merl::ui::ScriptedLogonPrompt> prompt_ =
      std::make_shared<merl::ui::ScriptedLogonPrompt>();
  merl::ui::ScopedLogonPrompt scoped_{prompt_};
  CapturedOutput output_{kTraceLevelG};
};

TEST_F(TcpShowErrorTest, ShowsTheMessageOfEachType) {
  std::string name127(127, 'p');
  std::string type30Text = name127 + '\0' + "No such file or directory";
  type30Text.resize(256, '\0');
  const struct {
    int type;
    TcpErrorRecord record;
    std::string title;
    unsigned long textId;
    std::vector<std::string> inserts;
    Icon icon;
    std::string trace;
  } cases[] = {
      {1,
       makeRecord(0, 0, "-Q", ""),
       "KTX4010 - MERL Daemon",
       4010,
       {"-Q"},
       Icon::kError,
       "Error message of type 1 issued."},
      {3,
       makeRecord(0, 0, "-P", ""),
       "KTX4011 - MERL Daemon",
       4011,
       {"-P"},
       Icon::kError,
       "Error message of type 3 issued."},
      {4,
       makeRecord(0, 0, "-P70000", ""),
       "KTX4012 - MERL Daemon",
       4012,
       {"-P70000"},
       Icon::kError,
       "Error message of type 4 issued."},
      {5,
       makeRecord(0, 0, "hosta", "x"),
       "KTX4020E - MERL Daemon",
       4020,
       {"hosta"},
       Icon::kError,
       "Error message of type 5 issued."},
      {21,
       makeRecord(10, 1, "hosta", "ARGLIST"),
       "KTX4083E - MERL Daemon",
       4083,
       {"ARGLIST"},
       Icon::kError,
       "Error message of type 21 issued."},
      {11,
       makeRecord(2, 3, "HOSTA", "SRV1"),
       "KTX4050E - MERL Daemon",
       4050,
       {"SRV1", "HOSTA", networkText(3045)},
       Icon::kError,
       "Error message of type 11 issued."},
      {12,
       makeRecord(1, 10054, "HOSTA", "SRV1"),
       "KTX4051E - MERL Daemon",
       4051,
       {"SRV1", "HOSTA", networkText(3025)},
       Icon::kError,
       "Error message of type 12 issued."},
      {29,
       makeRecord(2, 4, "HOSTA", "SRV1"),
       "KTX4090E - MERL Daemon",
       4090,
       {"SRV1", "HOSTA", networkText(3047)},
       Icon::kError,
       "Error message of type 29 issued."},
      {13,
       makeRecord(1, 10048, "", ""),
       "KTX4052E - MERL Daemon",
       4052,
       {networkText(3019)},
       Icon::kError,
       "Error message of type 13 issued."},
      {13,
       makeRecord(1, 11001, "", ""),
       "KTX4052E - MERL Daemon",
       4052,
       {networkText(3038)},
       Icon::kError,
       "Error message of type 13 issued."},
      {23,
       makeRecord(3, 0, "HOSTB", ""),
       "KTX4024E - MERL Daemon",
       4024,
       {"HOSTB", networkText(3041)},
       Icon::kError,
       "Error message of type 23 issued."},
      {25,
       makeRecord(0, 0, "SYS%2A", "sysa"),
       "KTX4026E - MERL Daemon",
       4026,
       {"SYS%2A", "sysa"},
       Icon::kError,
       "Error message of type 25 issued."},
      {2,
       makeRecord(10, 1, "", ""),
       "KTX4001E - MERL Daemon",
       4001,
       {},
       Icon::kError,
       "Error message of type 2 issued."},
      {2,
       makeRecord(1, 10013, "", ""),
       "KTX4003E - MERL Daemon",
       4003,
       {networkText(3002)},
       Icon::kError,
       "Error message of type 2 issued."},
      {30,
       makeRecord(0, 0, type30Text, "2"),
       "KTX4096E - MERL Daemon",
       4096,
       {name127, "No such file or directory", "2"},
       Icon::kError,
       "Error message of type 30 issued."},
      {18,
       makeRecord(10, 1, "%1", "%1"),
       "KTX4080E - MERL Daemon",
       4080,
       {},
       Icon::kError,
       "Error message of type 18 issued."},
      {19,
       makeRecord(0, 0, "T1", "T2"),
       "KTX4081E - MERL Daemon",
       4081,
       {},
       Icon::kError,
       "Error message of type 19 issued."},
      {20,
       makeRecord(0, 0, "T1", "T2"),
       "KTX4082E - MERL Daemon",
       4082,
       {},
       Icon::kError,
       "Error message of type 20 issued."},
      {50,
       makeRecord(0, 0, "SYSA", ""),
       "KTX4021I - MERL Daemon",
       4021,
       {"SYSA"},
       Icon::kInformation,
       "Connection announce message issued."},
      {31,
       makeRecord(0, 0, "/home/user/values", "it belongs to another user"),
       "KTX4013 - MERL Daemon",
       4013,
       {"/home/user/values", "it belongs to another user"},
       Icon::kError,
       "Error message of type 31 issued."},
      {51,
       makeRecord(0, 0, "KTXWLX40 list.txt", ""),
       "KTX4095I - MERL Daemon",
       4095,
       {"KTXWLX40 list.txt"},
       Icon::kInformation,
       "Start command message issued."},
      {99,
       makeRecord(1, 10048, "T1", "T2"),
       "KTX4998E - MERL Daemon",
       4998,
       {"99", "1", "10048"},
       Icon::kError,
       "Error message of type 99 issued."},
      {6,
       makeRecord(2, -4, "T1", "T2"),
       "KTX4998E - MERL Daemon",
       4998,
       {"6", "2", "-4"},
       Icon::kError,
       "Error message of type 6 issued."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    output_.clear();
    const std::size_t before = prompt_->shown().size();
    TcpShowError(c.type, c.record);
    const auto shown = prompt_->shown();
    ASSERT_EQ(shown.size(), before + 1);
    const auto& box = std::get<MessageBox>(shown.back());
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(box.textId, c.textId);
    std::string text = expectedText(c.textId, c.inserts);
    // An option not recognised is followed by the options the daemon takes.
    if (c.type == 1) text += merl::ResourceLibrary("KTXCTCPD").string(4901).value();
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.icon, c.icon);
    EXPECT_EQ(output_.traceTexts("TcpShowError"), std::vector<std::string>{c.trace});
  }
}

TEST_F(TcpShowErrorTest, FailedSignatureExchangeAddsItsHint) {
  TcpShowError(14, makeRecord(2, 4, "HOSTA", ""));
  const auto shown = prompt_->shown();
  ASSERT_EQ(shown.size(), 1u);
  const auto& box = std::get<MessageBox>(shown[0]);
  EXPECT_EQ(box.title, "KTX4023E - MERL Daemon");
  EXPECT_EQ(box.textId, 4023u);
  const std::string text = expectedText(4023, {"HOSTA", networkText(3047)});
  EXPECT_EQ(box.text.substr(0, text.size()), text);
  EXPECT_GT(box.text.size(), text.size() + 40) << "a paragraph follows";
}

TEST_F(TcpShowErrorTest, PortInUseAtStartShowsNothing) {
  TcpShowError(2, makeRecord(1, 10048, "", ""));
  EXPECT_TRUE(prompt_->shown().empty());
  EXPECT_TRUE(output_.pieces().empty());
}

TEST_F(TcpShowErrorTest, TextsAreReadWithinTheirFields) {
  TcpErrorRecord record{};
  std::memset(record.text1, 'a', sizeof record.text1);  // no terminating zero
  std::memset(record.text2, 'b', sizeof record.text2);
  TcpShowError(25, record);
  ASSERT_EQ(prompt_->shown().size(), 1u);
  EXPECT_EQ(std::get<MessageBox>(prompt_->shown()[0]).text,
            expectedText(4026, {std::string(256, 'a'), std::string(256, 'b')}));
}

}  // namespace
