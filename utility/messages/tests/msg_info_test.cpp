// Numbered messages and the utility exception through the shared library, with the headless
// window back end (a message box takes its first button).

#include "utility/messages/msg_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/trace_file.h"
#include "platform/ui/logon_prompt.h"
#include "utility/messages/exc_info.h"
#include "utility/settings/merl_profile.h"
#include "utility/environment/util_env.h"

namespace {

using merl::testing::ScopedEnv;
using merl::testing::TraceFile;
using merl::ui::BoxAnswer;

std::uint8_t answer(BoxAnswer button) { return static_cast<std::uint8_t>(button); }

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MsgInfo, SeverityLettersAndValues) {
  struct Case {
    const char* text;
    char letter;
    unsigned long value;
  };
  const Case cases[] = {
      {"I x", 'I', 0},  {"Q x", 'Q', 0},  {"W x", 'W', 10}, {"E x", 'E', 20}, {"S x", 'S', 30},
      {"T x", 'T', 40}, {"A x", 'T', 40}, {"B x", 'T', 50}, {"X x", 'I', 0},  {"", 'I', 0},
  };
  for (const Case& c : cases) {
    MsgInfo message("KTX", 1178, "", 0, MsgInfo::kHeaderId, c.text);
    EXPECT_EQ(message.severityLetter(), c.letter) << c.text;
    EXPECT_EQ(message.severityValue(), c.value) << c.text;
    EXPECT_EQ(message.header(), std::string("KTX1178") + c.letter + "  ") << c.text;
    EXPECT_EQ(message.text(), c.text[0] ? "x" : "") << c.text;
  }
}

TEST(MsgInfo, HeaderFields) {
  struct Case {
    unsigned long style;
    unsigned long number;
    unsigned long offset;
    const char* file;
    unsigned long line;
    const char* header;
  };
  // Usage kReadyText with the numbered constructor loads nothing: an empty informational text.
  const Case cases[] = {
      {0x20, 1178, 5, "", 0, "KTX1173I  "},
      {0x20, 7, 0, "", 0, "KTX0007I  "},
      {0x20, 12345, 0, "", 0, "KTX12345I  "},
      {0x20, 3, 5, "", 0, "KTX0003I  "},  // an offset above the number is not applied
      {0x40, 1, 0, "editor", 0, "editor        "},
      {0x40, 1, 0, "", 0, ""},
      {0x40, 1, 0, "a_long_source_name.cpp", 0, "a_long_source_name.cpp  "},
      {0x80, 1, 0, "", 42, "00042  "},
      {0x80, 1, 0, "", 0, ""},
      {0xE0, 1178, 0, "editor", 42, "editor        00042  KTX1178I  "},
      {0x2E0, 1178, 0, "editor", 42, "*KTX1178: %1 00 "},
      {0, 1178, 0, "editor", 42, ""},
  };
  for (const Case& c : cases) {
    MsgInfo message(MsgInfo::kReadyText, "", "KTX", c.number, c.offset, c.file, c.line, c.style);
    EXPECT_EQ(message.header(), c.header) << std::hex << c.style << " " << c.number;
  }
}

TEST(MsgInfo, DateAndTimeLeadTheHeader) {
  MsgInfo message("KTX", 1178, "editor", 42, 0x1E0, "W text");
  // The C locale of the tests gives month-day-year with '-' and a 24-hour clock with ':'.
  std::string shape = message.header();
  for (std::size_t i = 0; i < 20 && i < shape.size(); ++i)
    if (shape[i] >= '0' && shape[i] <= '9') shape[i] = 'd';
  EXPECT_EQ(shape, "dd-dd-dddd  dd:dd:dd    editor        00042  KTX1178W  ") << message.header();
}

TEST(MsgInfo, TextsComeFromTheResourceLibrariesWithInserts) {
  struct Case {
    MsgInfo::MsgInfoUsage usage;
    const char* library;
    unsigned long number;
    char letter;
  };
  const Case cases[] = {
      {MsgInfo::kResourceLibrary, "KTXUTLRC", 103, 'E'},
      {MsgInfo::kResourceString, "KTXUTLRC", 103, 'E'},
      {MsgInfo::kResourceLibrary, "KTXSMSGS", 2, 'W'},
  };
  for (const Case& c : cases) {
    MsgInfo message(c.usage, c.library, "EXC", c.number, 0, "", 0, MsgInfo::kHeaderId, "FIRST",
                    "SECOND");
    ASSERT_TRUE(message.isValid()) << c.library;
    EXPECT_EQ(message.severityLetter(), c.letter);
    EXPECT_NE(message.text().find("FIRST"), std::string::npos) << message.text();
    EXPECT_NE(message.text().find("SECOND"), std::string::npos) << message.text();
    EXPECT_EQ(message.text().find('%'), std::string::npos) << message.text();
  }
  // Nothing to load: an empty informational text that can be shown.
  for (const char* library : {"", "KTXUTLRC"}) {
    MsgInfo empty(MsgInfo::kResourceLibrary, library, "KTX", library[0] ? 0 : 5, 0, "", 0, 0x10);
    EXPECT_TRUE(empty.isValid());
    EXPECT_EQ(empty.text(), "");
    EXPECT_EQ(empty.severityLetter(), 'I');
    EXPECT_EQ(empty.show(nullptr, "", 0, "KTXERROR.LOG"), 1);
  }
}

TEST(MsgInfo, TextsOfAMessageCatalogue) {
  const auto dir = merl::merlHome() / "catalogues";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "KTXTEST.MSG") << "# test messages\n7 W Disk %1 of %2 full%3\n";
  ScopedEnv libPath("MERL_LIBPATH", dir.c_str());
  TraceFile trace;
  MsgInfo message(MsgInfo::kMessageFile, "KTXTEST.MSG", "KTX", 7, 0, "", 0, MsgInfo::kHeaderId,
                  "D1", "D2");
  EXPECT_EQ(message.header(), "KTX0007W  ");
  EXPECT_EQ(message.text(), "Disk D1 of D2 full");
  MsgInfo missing(MsgInfo::kMessageFile, "KTXTEST.MSG", "KTX", 8, 0, "", 0, MsgInfo::kHeaderId);
  EXPECT_FALSE(missing.isValid());
  EXPECT_EQ(trace.startingWith("ExcInfo 112 ").size(), 1u);
  // No catalogue or no number: nothing is loaded.
  MsgInfo none(MsgInfo::kMessageFile, "", "KTX", 7, 0, "", 0, MsgInfo::kHeaderId);
  EXPECT_TRUE(none.isValid());
  EXPECT_EQ(none.header(), "KTX0007I  ");
}

TEST(MsgInfo, ATextThatCannotBeLoadedIsReportedAndShowsNothing) {
  TraceFile trace;
  MsgInfo missingLibrary(MsgInfo::kResourceLibrary, "NOSUCHLIB", "KTX", 5, 0, "", 0, 0x3F);
  EXPECT_FALSE(missingLibrary.isValid());
  EXPECT_EQ(missingLibrary.header(), "");
  MsgInfo missingText(MsgInfo::kResourceString, "KTXUTLRC", "KTX", 9999, 0, "", 0, 0x3F);
  EXPECT_FALSE(missingText.isValid());
  const auto before = trace.lines().size();
  EXPECT_EQ(missingLibrary.show(nullptr, "", 0, "KTXERROR.LOG"), 0);
  EXPECT_EQ(trace.lines().size(), before) << "a message that is not valid shows nothing";

  // Reported as EXC0112 for another library, and as the built-in EXC0100 for KTXUTLRC itself.
  ASSERT_EQ(trace.startingWith("ExcInfo 112 ").size(), 1u);
  EXPECT_NE(trace.startingWith("ExcInfo 112 ")[0].find("\"NOSUCHLIB\""), std::string::npos);
  ASSERT_EQ(trace.startingWith("ExcInfo 101 ").size(), 1u);
  EXPECT_NE(trace.startingWith("ExcInfo 101 ")[0].find("\"KTXUTLRC\""), std::string::npos);
}

TEST(MsgInfo, SubstitutionsInOrder) {
  struct Case {
    const char* text;
    std::vector<std::string> inserts;
    const char* result;
  };
  const Case cases[] = {
      {"E a %1 b %2", {"x%2", "y"}, "a xy b y"},  // %1 first, so its %2 is replaced too
      {"E %1 and %1", {"%1v"}, "v and v"},        // a value loses its own placeholder
      {"E [%1][%3]", {"", "", ""}, "[][]"},       // an empty value deletes
      {"E %4%3%2%1", {"1", "2", "3", "4"}, "4321"},
      {"E %%11", {""}, ""},  // removed until none is left
      {"E", {"x"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> inserts = c.inserts;
    inserts.resize(4);
    MsgInfo message("KTX", 1, "", 0, 0, c.text, inserts[0], inserts[1], inserts[2], inserts[3]);
    EXPECT_EQ(message.text(), c.result) << c.text;
  }
  MsgInfo message("KTX", 1, "", 0, 0, "E one two");
  message.replaceText("", "x");  // an empty placeholder changes nothing
  message.replaceText("two", "2");
  EXPECT_EQ(message.text(), "one 2");
  message.setStyle(MsgInfo::kHeaderId);
  message.setStyle(MsgInfo::kHeaderId);
  EXPECT_EQ(message.text(), "one 2") << "the severity is taken off once";
  EXPECT_EQ(message.header(), "KTX0001E  ");
}

class MsgInfoOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = merl::merlHome() / "tmp";
    std::filesystem::create_directories(tmp_);
    UtilSetEnv("MERLTMPDIR", tmp_.c_str());
  }
  void TearDown() override {
    MERLProfile root(nullptr, "KTXCMERL.INI", 0);
    if (root.containsKey("MERLTMPDIR", "Environment")) root.removeKey("MERLTMPDIR", "Environment");
  }
  std::filesystem::path tmp_;
  TraceFile trace_;
};

TEST_F(MsgInfoOutputs, LogFileLinesAreAppended) {
  MsgInfo message("KTX", 1178, "", 0, MsgInfo::kLogFile | MsgInfo::kHeaderId, "E Disk %1 full",
                  "D1");
  EXPECT_EQ(message.show(nullptr, "", 0, "KTXERROR.LOG"), 1);
  EXPECT_EQ(message.show(nullptr, "", 0, "KTXERROR.LOG"), 1);
  EXPECT_EQ(fileText(tmp_ / "KTXERROR.LOG"), "KTX1178E  Disk D1 full\nKTX1178E  Disk D1 full\n");

  // A name with '/' is used as it stands; an empty one writes nothing and fails nothing.
  const auto own = merl::merlHome() / "own.log";
  EXPECT_EQ(message.show(nullptr, "", 0, own.string()), 1);
  EXPECT_EQ(fileText(own), "KTX1178E  Disk D1 full\n");
  EXPECT_EQ(message.show(nullptr, "", 0, ""), 1);

  // Set nowhere or set empty, MERLTMPDIR is the user's own temporary folder, made when missing.
  MERLProfile(nullptr, "KTXCMERL.INI", 0).removeKey("MERLTMPDIR", "Environment");
  merl::testing::ScopedEnv unset("MERLTMPDIR", nullptr);
  std::filesystem::remove_all(tmp_);
  EXPECT_EQ(message.show(nullptr, "", 0, "KTXERROR.LOG"), 1);
  EXPECT_EQ(fileText(tmp_ / "KTXERROR.LOG"), "KTX1178E  Disk D1 full\n");
  std::filesystem::remove_all(tmp_);
  UtilSetEnv("MERLTMPDIR", "");
  EXPECT_EQ(message.show(nullptr, "", 0, "KTXERROR.LOG"), 1);
  EXPECT_EQ(fileText(tmp_ / "KTXERROR.LOG"), "KTX1178E  Disk D1 full\n");
}

TEST_F(MsgInfoOutputs, ALogFileThatCannotBeOpenedIsReportedAndTheOthersStillRun) {
  const std::string path = (merl::merlHome() / "no/such/dir/x.log").string();
  MsgInfo message("KTX", 7, "", 0, MsgInfo::kLogFile | MsgInfo::kTrace | MsgInfo::kHeaderId,
                  "W careful");
  EXPECT_EQ(message.show(nullptr, "", 0, path), 0);
  ASSERT_EQ(trace_.startingWith("ExcInfo 110 ").size(), 1u);
  EXPECT_NE(trace_.startingWith("ExcInfo 110 ")[0].find(path), std::string::npos);
  EXPECT_EQ(trace_.startingWith("KTX0007W  careful").size(), 1u);
}

TEST_F(MsgInfoOutputs, TheTraceTakesWhatTheStyleSelects) {
  struct Case {
    unsigned long style;
    const char* text;
    bool traced;
  };
  const Case cases[] = {
      {MsgInfo::kTrace, "I info", true},           {MsgInfo::kTraceUnlessInfo, "I info", false},
      {MsgInfo::kTraceUnlessInfo, "W warn", true}, {MsgInfo::kTraceUnlessInfo, "X other", false},
      {MsgInfo::kHeaderId, "E error", false},
  };
  for (const Case& c : cases) {
    TraceFile trace("styles.txt");
    MsgInfo message("KTX", 3, "", 0, c.style | MsgInfo::kHeaderId, c.text);
    EXPECT_EQ(message.show(nullptr, "", 0, "KTXERROR.LOG"), 1);
    EXPECT_EQ(trace.lines().size(), c.traced ? 1u : 0u) << c.text << " " << c.style;
  }
}

TEST_F(MsgInfoOutputs, ThePrinterIsAFileOrRefused) {
  MsgInfo message("KTX", 9, "", 0, MsgInfo::kPrinter | MsgInfo::kHeaderId, "S printed");
  {
    const auto printer = merl::merlHome() / "printer.out";
    ScopedEnv env("MERL_PRINTER", printer.c_str());
    EXPECT_EQ(message.show(nullptr, "", 0, "KTXERROR.LOG"), 1);
    EXPECT_EQ(fileText(printer), "KTX0009S  printed\n");
  }
  // No printer: message EXC0114 with the device name, to the message box and the trace.
  ScopedEnv none("MERL_PRINTER", nullptr);
  EXPECT_EQ(message.show(nullptr, "", 0, "KTXERROR.LOG"), 0);
  const auto reported = trace_.startingWith("EXC0114E  ");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("PRN"), std::string::npos);
}

TEST_F(MsgInfoOutputs, AMessageBoxWithoutADisplayTakesItsFirstButton) {
  struct Case {
    unsigned long style;
    std::uint8_t response;
  };
  const Case cases[] = {
      {0x300029, answer(BoxAnswer::kYes)},  {0x220029, answer(BoxAnswer::kOk)},
      {0x210029, answer(BoxAnswer::kOk)},   {0x1029, answer(BoxAnswer::kAbort)},
      {0x41029, answer(BoxAnswer::kRetry)},  // the highest button bit wins
  };
  for (const Case& c : cases) {
    MsgInfo message("KTX", 1178, "", 0, c.style, "E Replace %1?", "A.RPG");
    EXPECT_EQ(message.response(), MsgInfo::kNoResponse);
    EXPECT_EQ(message.show(nullptr, "", 0, "KTXERROR.LOG"), 1);
    EXPECT_EQ(message.response(), c.response) << std::hex << c.style;
  }
  EXPECT_EQ(trace_.startingWith("KTX1178E  Replace A.RPG?").size(), std::size(cases));
}

TEST(ExcInfo, TextsPositionsAndHandling) {
  TraceFile trace;
  const ExcInfo exception(102, "LIBX", "", "third", "", nullptr, 10);
  EXPECT_STREQ(exception.name(), "ExcInfo");
  EXPECT_EQ(exception.errorId(), 102u);
  EXPECT_EQ(exception.severity(), ExcInfo::kRecoverable);
  ASSERT_EQ(exception.textCount(), 2u);  // empty texts are not kept
  EXPECT_EQ(exception.textAt(1), "third");
  EXPECT_EQ(exception.textAt(5), "");
  ASSERT_EQ(exception.locations().size(), 1u);
  EXPECT_EQ(exception.locations()[0].fileName, "ktxutlpp");
  EXPECT_EQ(exception.locations()[0].lineNumber, 2602u);
  EXPECT_EQ(trace.startingWith("ExcInfo 102 ").size(), 1u) << "logged when built";

  // Style 0 throws a copy, caught as the system's exception base.
  try {
    exception.handle(MsgInfo::kResourceLibrary, "KTXUTLRC", "EXC", 0, 0, nullptr, "", 0, "");
    ADD_FAILURE() << "not thrown";
  } catch (const IException& thrown) {
    EXPECT_EQ(thrown.errorId(), 102u);
    EXPECT_STREQ(thrown.name(), "ExcInfo");
  }

  // Shown: its own number from the library, its texts as the inserts.
  EXPECT_EQ(
      exception.handle(MsgInfo::kResourceLibrary, "KTXUTLRC", "EXC", 0, 0x28, nullptr, "", 0, ""),
      1);
  auto shown = trace.startingWith("EXC0102E  ");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("LIBX"), std::string::npos);

  // Number 121 is never shown; 101 is shown as the built-in message 100.
  const ExcInfo ignored(121, "x", "", "", "", "src", 5);
  EXPECT_EQ(
      ignored.handle(MsgInfo::kResourceLibrary, "KTXUTLRC", "EXC", 0, 0x3F, nullptr, "", 0, ""), 1);
  EXPECT_TRUE(trace.startingWith("EXC0121").empty());
  const ExcInfo unreadable(101, "KTXUTLRC", "", "", "", "src", 5);
  EXPECT_EQ(
      unreadable.handle(MsgInfo::kResourceLibrary, "KTXUTLRC", "KTX", 0, 0xA8, nullptr, "", 0, ""),
      1);
  shown = trace.startingWith("00005  EXC0100E  ");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("KTXUTLRC"), std::string::npos);
}

TEST(MessageFunctions, LogMessageAndDataDescriptionMessages) {
  TraceFile trace;
  EXPECT_EQ(LogMessage("editor", "KTX", "opened"), 0);
  EXPECT_TRUE(trace.lines().empty()) << "an informational line goes nowhere";

  const std::string text = getDDSMsgText3(1, "F1", "F2", "F3");
  EXPECT_NE(text.find("F1"), std::string::npos);
  EXPECT_NE(text.find("F3"), std::string::npos);
  EXPECT_EQ(text.find('%'), std::string::npos);
  EXPECT_EQ(getDDSMsgText3(9999, "a", "b", "c"), "");
  EXPECT_EQ(trace.startingWith("ExcInfo 112 ").size(), 1u);

  putDDSMsg3(2, "F1", "F2", "F3");
  const auto entries = trace.startingWith("*DDS0002:   10 ");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].find("F2"), std::string::npos);
}

}  // namespace
