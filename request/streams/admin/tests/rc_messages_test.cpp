// Return codes as message texts and message boxes, the command log, the command window's editor
// starts, and the mapping of host member names to workstation names and back.

#include "request/streams/admin/rc_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "common/return_code_messages.h"
#include "platform/base/merl_home.h"
#include "platform/resource/resource_library.h"
#include "platform/ui/testing/scripted_logon_prompt.h"
#include "request/ktxcreq.h"
#include "request/testing/command_window_recorder.h"

namespace merl::request {
namespace {

using Arguments = testing::CommandWindowRecorder::Arguments;

std::string messageText(unsigned long id) {
  return loadResourceString("KTXCCRES", id).value_or("(missing)");
}

std::string errorLog() {
  std::ifstream in(merlHome() / "NVKCOM" / "GWQCERRS.LOG");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RcMessages, CodesFindTheirMessageElse2008) {
  const std::pair<std::uint16_t, std::uint16_t> rows[] = {
      {0, 2009},     {133, 2040},   {498, 2051},   {652, 2148},   {659, 2148},  {720, 2006},
      {32668, 2021}, {32754, 2021}, {65236, 2015}, {65336, 2027}, {4711, 2008}, {20, 2020},
      {21, 2049},    {32752, 2049}, {32753, 2020}, {3, 2008},
  };
  for (const auto& [rc, id] : rows) EXPECT_EQ(returnCodeMessageId(rc), id) << rc;
}

TEST(RcMessages, EveryMessageOfTheTableHasATextWithItsSeverity) {
  std::set<std::uint16_t> ids;
  for (unsigned rc = 0; rc <= 0xFFFF; ++rc)
    ids.insert(returnCodeMessageId(static_cast<std::uint16_t>(rc)));
  EXPECT_EQ(ids.size(), 127u);
  for (const std::uint16_t id : ids) {
    const std::string text = messageText(id);
    ASSERT_GT(text.size(), 2u) << id;
    EXPECT_NE(std::string("IWEQ").find(text[0]), std::string::npos) << id;
    EXPECT_EQ(text[1], ' ') << id;
  }
}

TEST(RcMessages, RcTextCopiesTheTextCutToTheBuffer) {
  char buffer[256];
  ASSERT_EQ(AdeRcText(133, buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), messageText(2040));
  ASSERT_EQ(AdeRcText(4711, buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), messageText(2008));
  std::memset(buffer, '#', sizeof buffer);
  ASSERT_EQ(AdeRcText(133, buffer, 5), 0);
  EXPECT_EQ(std::string(buffer), messageText(2040).substr(0, 4));
  EXPECT_EQ(buffer[5], '#');
  EXPECT_EQ(AdeRcText(133, buffer, 0), 2);
  EXPECT_EQ(buffer[0], messageText(2040)[0]);
  EXPECT_EQ(AdeRcText(133, nullptr, 10), 2);
  EXPECT_EQ(rcWindowText(133), messageText(2040).substr(2));
}

class PutMessage : public ::testing::Test {
 protected:
  std::vector<ui::MessageBox> boxes() const {
    std::vector<ui::MessageBox> shown;
    for (const auto& box : prompt_->shown())
      if (const auto* message = std::get_if<ui::MessageBox>(&box)) shown.push_back(*message);
    return shown;
  }
  std::shared_ptr<ui::ScriptedLogonPrompt> prompt_ = std::make_shared<ui::ScriptedLogonPrompt>();
  ui::ScopedLogonPrompt scoped_{prompt_};
};

TEST_F(PutMessage, ShowsTheTextWithItsInsertsUnderTheTitle) {
  prompt_->answerOk();
  EXPECT_EQ(AdePutMessage(0, "MYLIB/QRPGSRC", nullptr, 133), 0);
  prompt_->answerOk();
  EXPECT_EQ(VDEPutMessage(0, "A%2B", "second", 291), 0);
  // A busy server, and no server at all, have messages that say so.
  prompt_->answerOk();
  EXPECT_EQ(AdePutMessage(0, "MYSRV", nullptr, 32753), 0);
  prompt_->answerOk();
  EXPECT_EQ(AdePutMessage(0, "MYSRV", nullptr, 32752), 0);
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].title, "KTX2040  RC = 133");
  EXPECT_EQ(shown[0].text, messageText(2040));  // a text without "%1" takes no insert
  EXPECT_EQ(shown[0].buttons, ui::MessageBox::Buttons::kOk);
  EXPECT_EQ(shown[1].title, "KTX2062  RC = 291");
  // One pass: the "%2" that the first insert brings stays.
  std::string want = messageText(2062);
  want.replace(want.find("%1"), 2, "A%2B");
  EXPECT_EQ(shown[1].text, want);
  EXPECT_EQ(shown[2].title, "KTX2020  RC = 32753");
  EXPECT_EQ(shown[2].text, messageText(2020));
  EXPECT_EQ(shown[3].title, "KTX2049  RC = 32752");
  want = messageText(2049);
  want.replace(want.find("%1"), 2, "MYSRV");
  EXPECT_EQ(shown[3].text, want);
}

TEST_F(PutMessage, QuestionsAnswerYesOrNoAndOtherAnswersAreLogged) {
  prompt_->answerYes();
  EXPECT_EQ(AdePutMessage(0, "PART", nullptr, 652), 3);
  prompt_->answerNo();
  EXPECT_EQ(AdePutMessage(0, "PART", nullptr, 660), 5);
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].buttons, ui::MessageBox::Buttons::kYesNo);
  EXPECT_EQ(shown[0].title, "KTX2148  RC = 652");

  prompt_->answerCancel();
  EXPECT_EQ(AdePutMessage(0, nullptr, nullptr, 20), 0xFED4);  // -300
  EXPECT_NE(errorLog().find("AdePutMessage: MSGPutMessage"), std::string::npos);
}

TEST(CommandWindow, LinesGoToAFileThatTheEditorShows) {
  testing::CommandWindowRecorder recorder;
  {
    CmdWindowServer window("PROD", "CRTLIB LIB(X)");
    EXPECT_EQ(window.logCmdWindow("first", 0, 0), 257);
    EXPECT_EQ(window.logCmdWindow("second", 1, 0), 257);
    window.showCmdWindow();
  }
  const std::multiset<std::string> files = recorder.files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(*files.begin(), "first\nsecond\n");
  const auto starts = recorder.starts(2);
  ASSERT_EQ(starts.size(), 2u);
  // In order: the log file's start (its blank title sorts first), then the title's.
  EXPECT_EQ(*starts.rbegin(),
            (Arguments{"MERLEDIT", "/C", "MERL", "D", "PROD", "CRTLIB LIB(X)", " "}));
  Arguments log = *starts.begin();
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ((Arguments(log.begin(), log.end() - 1)),
            (Arguments{"MERLEDIT", "/C", "MERL", "D", "PROD", " "}));
  EXPECT_EQ(std::filesystem::path(log.back()).parent_path(),
            std::filesystem::path(getenv("MERLTMPDIR")));
}

TEST(CommandWindow, AnEmptyWindowWithoutTitleStartsNothing) {
  testing::CommandWindowRecorder recorder;
  CmdWindowServer("PROD", "").showCmdWindow();
  CmdWindowServer("PROD", "title").showCmdWindow();  // the one start that is recorded
  EXPECT_EQ(recorder.starts(1),
            (std::multiset<Arguments>{{"MERLEDIT", "/C", "MERL", "D", "PROD", "title", " "}}));
  EXPECT_TRUE(recorder.files().empty());
}

TEST(CommandLog, WritesOneLineAndShowsUnlessTold) {
  testing::CommandWindowRecorder recorder;
  EXPECT_EQ(AdeLog("PROD", 0x2000, "nothing"), 0);
  EXPECT_TRUE(recorder.files().empty());
  // Written, and removed again: no editor takes a hidden window's file.
  EXPECT_EQ(AdeLog("PROD", 0x80, "hidden"), 0);
  EXPECT_TRUE(recorder.files().empty());
  EXPECT_EQ(AdeLog("PROD", 0x10, "shown"), 0);
  EXPECT_EQ(recorder.files(), (std::multiset<std::string>{"shown\n\n"}));
  const auto starts = recorder.starts(1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts.begin()->at(5), " ");
}

TEST(NameMapping, HostNamesBecomeWorkstationNames) {
  const struct {
    const char* host;
    std::uint16_t rc;
    const char* local;
  } cases[] = {
      {"MYLIB/QRPGSRC(PAYROLL)", 0, "PAYROLL.RPG"},
      {"QCSRC(MAIN)", 0, "MAIN.C"},
      {"MYLIB/QTXTSRC(NOTES)", 0, "NOTES.QTX"},
      {"MYLIB/QCLSRC", 0, "QCLSRC"},
      {"MYLIB/QCLSRC(", 385, ""},
      {"MYLIB/QCLSRC()", 385, ""},
      {"MYLIB/QCLSRC(ABC", 385, ""},
      {"MYLIB/QCLSRCX(LONGMEMBER)", 0, "LONGMEMB.CL"},
      {"MYLIB/ QCMDSRC ( CMD1)", 0, "CMD1.QCM"},
      {"LIB/VERYLONGFILENAME", 0, "VERYLONG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    char local[13] = {};
    EXPECT_EQ(AdeMapRemoteName(nullptr, c.host, local), c.rc);
    if (c.rc == 0) {
      EXPECT_STREQ(local, c.local);
    }
  }
}

TEST(NameMapping, WorkstationNamesBecomeHostNames) {
  const struct {
    const char* path;
    std::uint16_t rc;
    const char* host;
  } cases[] = {
      {"C:\\SRC\\PAYROLL.RPG", 0, "*CURLIB/QRPGSRC(PAYROLL)"},
      {"/home/me/src/PAYROLL.RPG", 0, "*CURLIB/QRPGSRC(PAYROLL)"},
      {"MAIN.C", 0, "*CURLIB/C(MAIN)"},
      {"D:NOTES", 0, "*CURLIB/NOTES"},
      {"X.CLP", 0, "*CURLIB/QCLSRC(X)"},
      {"X.QCMD", 0, "*CURLIB/QCMDSRC(X)"},
      {"X.TXT", 0, "*CURLIB/TXT(X)"},
      {"ELEVENCHARS.RPG", 385, ""},
      {"X.ELEVENCHARS", 385, ""},
      {"TENCHARSXX.TENCHARSXX", 0, "*CURLIB/TENCHARSXX(TENCHARSXX)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    char host[32] = {};
    EXPECT_EQ(AdeMapLocalName(nullptr, c.path, host), c.rc);
    if (c.rc == 0) {
      EXPECT_STREQ(host, c.host);
    }
  }
}

}  // namespace
}  // namespace merl::request
