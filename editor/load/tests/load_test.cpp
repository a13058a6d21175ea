// The load command in this process against the stand-in editor: its options, the forms of its
// file argument, help, local names, event lists, documents already open and file lists.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/document/document_info.h"
#include "editor/load/file_list.h"
#include "editor/load/load_names.h"
#include "editor/load/load_options.h"
#include "editor/load/open_arguments.h"
#include "editor/tests/extension_fixture.h"
#include "platform/base/merl_home.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/frame_window.h"

namespace merl::extension {
namespace {

namespace fs = std::filesystem;
using testing::issued;

// The parse in one line: each option given as NAME=value or NAME, then the argument.
std::string parsed(const std::string& text) {
  const LoadCommand c = parseLoadCommand(text);
  const LoadOptions& o = c.options;
  std::string line;
  auto value = [&](const char* name, const std::optional<std::string>& v) {
    if (v) line += std::string(name) + "=" + *v + " ";
  };
  auto flag = [&](const char* name, bool on) {
    if (on) line += std::string(name) + " ";
  };
  value("ST", o.sourceType);
  value("L", o.langProfile);
  value("DT", o.docType);
  value("LB", o.lineBreak);
  value("N", o.seqNum);
  value("P", o.prompt);
  value("D", o.description);
  flag("E", o.event);
  flag("F", o.focus);
  flag("V", o.browse);
  flag("NFL", o.noFileList);
  flag("NOFP", o.noFullParse);
  flag("HELP", c.helpRequested);
  if (!o.unknown.empty()) line += "?" + o.unknown;
  return line + "[" + c.argument + "]";
}

TEST(LoadOptions, ShortAndLongNamesValuesAndUnknownOptions) {
  const std::string fifty(50, 'x');
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {" a.txt /ST rpgle /L lp /DT dt /LB crlf /N n /P /E /F /V /NFL /NOFP",
       "ST=rpgle L=lp DT=dt LB=crlf N=N P=Y E F V NFL NOFP [a.txt]"},
      {" /srctype rpgle /langprof lp /doctype dt /linebreak lf /seqnum Y /prompt n /event "
       "/focus /browse /nofilelist /nofullparse b.c",
       "ST=rpgle L=lp DT=dt LB=lf N=Y P=N E F V NFL NOFP [b.c]"},
      // Values cut to their maximum; the accepted options leave nothing behind.
      {" x /ST ABCDEFGHIJKL /L 123456789 /PF 9 /PT t /B N /M Y", "ST=ABCDEFGHIJ L=12345678 [x]"},
      {" x /D one two  three /V", "D=one two three V [x]"},
      {" x /DESC " + fifty + " more", "D=" + fifty + " [x]"},
      {" /Xyz \"a b.txt\" /q", "?/XYZ /Q [a b.txt]"},
      {"", "[\"\"]"},
      {" \"\" /V", "V [\"\"]"},
      {" a.txt /? /V", "V HELP [a.txt]"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.text;
}

TEST(LoadNames, NetworkPathsBecomeMembersOfActiveServers) {
  const std::vector<std::string> aliases = {"LOCAL", "MERLHOST", "OTHER"};
  const struct {
    const char* argument;
    const char* member;  // null: stays a local path
  } cases[] = {
      {R"(\\merlhost\QSYS.LIB\mylib.lib\qtxtsrc.file\hello.mbr)", "<MERLHOST>MYLIB/QTXTSRC(HELLO)"},
      {R"(\\OTHER\X.LIB\Y.FILE\Z.MBR\extra)", nullptr},  // the pattern ends in .MBR
      {R"(\\OTHER\A.FILE\X.LIB\Z.MBR)", nullptr},        // .LIB, .FILE, .MBR in that order
      {R"(\\OTHER\X.LIB\Y.FILE\.MBR)", nullptr},         // an empty member
      {R"(\\NOSUCH\X.LIB\Y.FILE\Z.MBR)", nullptr},
      {R"(\OTHER\X.LIB\Y.FILE\Z.MBR)", nullptr},
      {R"(\\OTHER\A.LIB\B.LIB\Y.FILE\Z.MBR)", "<OTHER>B/Y(Z)"},
  };
  for (const auto& c : cases) {
    const auto member = networkPathMember(c.argument, aliases);
    EXPECT_EQ(member.value_or("(local)"), c.member ? c.member : "(local)") << c.argument;
  }
  EXPECT_FALSE(networkPathMember(R"(\\MERLHOST\X.LIB\Y.FILE\Z.MBR)", {"LOCAL"}));
}

TEST(LoadNames, BracketFormsAndActiveServers) {
  const struct {
    const char* argument;
    const char* expected;  // system|rest|part, or null for no bracket form
  } cases[] = {
      {"<merlhost>mylib/qtxtsrc(hello)", "MERLHOST|MYLIB/QTXTSRC(HELLO)|"},
      {"<MERLHOST/PJM>p/q/r/s", "MERLHOST|P/Q/R/S|part"},
      {"<A/PJM/PJM>x", "A/PJM/PJM|X|"},
      {"<PJM>x", "PJM|X|"},
      {"</PJM>x", "|X|part"},
      {"<>lib/f(\"Mx\")", "|LIB/F(\"Mx\")|"},
      {"<local>/home/u/a b.txt", "LOCAL|/home/u/a b.txt|"},
      {"<abc", nullptr},
      {"x<a>b", nullptr},
  };
  for (const auto& c : cases) {
    const auto name = bracketName(c.argument);
    const std::string text =
        name ? name->system + "|" + name->rest + "|" + (name->part ? "part" : "") : "(none)";
    EXPECT_EQ(text, c.expected ? c.expected : "(none)") << c.argument;
  }
  const std::vector<std::string> aliases = {"LOCAL", "FIRST", "SECOND"};
  EXPECT_EQ(activeHostServer("", aliases), "FIRST");
  EXPECT_EQ(activeHostServer("SECOND", aliases), "SECOND");
  EXPECT_FALSE(activeHostServer("LOCAL", aliases));
  EXPECT_FALSE(activeHostServer("", {"LOCAL"}));
}

class LoadTest : public testing::ExtensionTest {
 protected:
  void SetUp() override {
    ExtensionTest::SetUp();
    ui::setModalUser([this](ui::FrameWindow& window) {
      if (const ui::MessageBox* box = window.messageBox()) {
        boxes_.push_back(box->title + "|" + box->text);
        window.dismiss(static_cast<int>(box->defaultAnswer));
      }
    });
    state().firstCall = false;  // the first-call set-up stays out of the transcripts
    fs::create_directories(dir_ / "sub");
  }
  void TearDown() override {
    ui::setModalUser(nullptr);
    forgetDocuments();
    ExtensionTest::TearDown();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // The parameters of the editor's open commands among `lines`.
  static std::vector<std::string> opens(const std::vector<std::string>& lines) {
    return testing::parametersOf(lines, "LXKDIT LX");
  }
  // Message 385 (or another code) shown once, with its insert.
  bool boxShows(const std::string& code, const std::string& insert) const {
    return boxes_.size() == 1 && boxes_[0].find("RC = " + code) != std::string::npos &&
           boxes_[0].find(insert) != std::string::npos;
  }

  std::vector<std::string> boxes_;
};

TEST_F(LoadTest, HelpStartsTheViewerWithThePanelOfTheOptions) {
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  fs::create_symlink(programDir() / "merl_record_start", bin / "DOCVU");
  merl::testing::ScopedEnv pathEnv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str());
  const struct {
    const char* text;
    const char* panel;
  } cases[] = {{"L a.txt /? /V /E", "BROWSE_OPTION"},
               {"X /H /F", "EVENT_OPTIONS"},
               {"L ? /E", "EVENT_OPTIONS"},
               {"L /HELP a.txt", "LOAD_OPTIONS"}};
  for (const auto& c : cases) {
    const fs::path record = dir_ / "docvu.record";
    merl::testing::ScopedEnv recordEnv("MERL_RECORD_FILE", record.c_str());
    EXPECT_EQ(call(c.text), 0) << c.text;
    ASSERT_TRUE(merl::testing::waitUntil([&] { return fs::exists(record); })) << c.text;
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], fs::current_path().string()) << "the working directory is unchanged";
    EXPECT_EQ(lines[3], "arg KTXGS600.INF") << c.text;
    EXPECT_EQ(lines[4], std::string("arg ") + c.panel) << c.text;
    EXPECT_FALSE(lines.size() > 5 && lines[5].starts_with("arg ")) << c.text;
    fs::remove(record);
  }
  EXPECT_TRUE(commands().empty());
}

TEST_F(LoadTest, LocalNamesAreCheckedBeforeAnythingIsLookedUp) {
  std::ofstream(path("there.txt")) << "x\n";
  const struct {
    std::string text;
    int result;
    const char* box;  // the insert of message 385, or null for none
    bool opened;
  } cases[] = {
      {"L " + path("missing.txt") + " /V", -6, "missing.txt", false},
      {"L " + path("missing.txt"), 0, nullptr, true},
      {"X " + path("there.txt") + " /V", 0, nullptr, true},
      {"L " + path("no/such/dir.txt"), -6, "no/such/dir.txt", false},
      {"L /V", 0, nullptr, false},
      {"L \"\" /V", 0, nullptr, false},
      {"L <LOCAL> /V", -6, "", false},
  };
  for (const auto& c : cases) {
    boxes_.clear();
    EXPECT_EQ(call(c.text.c_str()), c.result) << c.text;
    if (c.box) {
      EXPECT_TRUE(boxShows("385", c.box)) << c.text;
    } else {
      EXPECT_TRUE(boxes_.empty()) << c.text;
    }
    const std::vector<std::string> lines = commands();
    EXPECT_EQ(opens(lines).size(), c.opened ? 1u : 0u) << c.text;
    if (!c.opened) {
      EXPECT_TRUE(testing::parametersOf(lines, "GODOC FIND").empty()) << c.text;
    }
  }
  EXPECT_FALSE(fs::exists(path("missing.txt"))) << "the check leaves no file behind";
}

TEST_F(LoadTest, ANewLocalFileIsResolvedToItsFullPathAndGoesOn) {
  EXPECT_EQ(call(("L " + path("sub/../new.txt") + " /Q /lb crlf").c_str()), 0);
  const std::string full = path("new.txt");
  std::vector<std::string> lines = commands();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], issued("GODOC FIND", full));
  EXPECT_EQ(opens(lines), std::vector<std::string>{full + " /Q  /BIDI LOGICAL /LB crlf"});
  const DocumentInfo* record = currentDocumentInfo(handle());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->localPath, full);
  EXPECT_EQ(record->system, "LOCAL");
  EXPECT_FALSE(record->host() || record->browse() || record->seqNum());

  EXPECT_EQ(call("L"), 0);
  lines = commands();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], issued("GODOC FIND", "\"\""));
  EXPECT_EQ(opens(lines), std::vector<std::string>{"\"\" /BIDI LOGICAL"});
}

TEST_F(LoadTest, EventListsNameTheFullPathAndTheSystem) {
  std::ofstream(path("a b.txt")) << "x\n";
  const std::string quoted = "\"" + path("sub/../a b.txt") + "\"";
  const struct {
    std::string text;
    std::string list;
  } cases[] = {
      {"L " + quoted + " /E", "SHOWERR \"" + path("a b.txt") + "\" LOCAL"},
      {"L " + path("c.txt") + " /F /E", "SHOWERR " + path("c.txt") + " LOCAL"},
      {"L " + path("c.txt") + " /F", "SHOWERRWITHFOCUS " + path("c.txt") + " LOCAL"},
      {"L /F", "SHOWERRWITHFOCUS "},
  };
  for (const auto& c : cases) {
    editor_.answerNext("LIST", 4);
    EXPECT_EQ(call(c.text.c_str()), 4) << c.text;
    EXPECT_EQ(commands(), std::vector<std::string>{issued("LIST", c.list)}) << c.text;
  }
}

TEST_F(LoadTest, AnOpenDocumentIsBroughtToTheFrontByTheAnswerOfFind) {
  openDocument("open.txt");
  openDocument("other.txt");
  const std::string open = path("open.txt");
  EXPECT_EQ(call(("L " + open + " /V").c_str()), 0);
  EXPECT_EQ(editor_.current()->name, open);
  EXPECT_TRUE(opens(commands()).empty()) << "a local document is never copied for browsing";

  const struct {
    int answer;
    int result;
    bool opened;
  } cases[] = {{-2, -2, false}, {3, 3, false}, {0, 0, false}, {1, 0, true}, {9, 0, true}};
  for (const auto& c : cases) {
    editor_.answerNext("GODOC FIND", c.answer);
    EXPECT_EQ(call(("L " + open).c_str()), c.result) << c.answer;
    const std::vector<std::string> lines = commands();
    ASSERT_FALSE(lines.empty()) << c.answer;
    EXPECT_EQ(lines[0], issued("GODOC FIND", open)) << c.answer;
    EXPECT_EQ(opens(lines).size(), c.opened ? 1u : 0u) << c.answer;
  }
}

TEST_F(LoadTest, AFileListLoadsEachOrdinaryFileOnceWithTheListsOptions) {
  const fs::path list = dir_ / "list";
  fs::create_directories(list / "sub.txt");
  for (const char* name : {"a*", ".dotfile", "x y.txt", "b.txt", "B.TXT"})
    std::ofstream(list / name) << "x\n";
  EXPECT_EQ(call(("L " + (list / "*").string() + " /V /ST rpg /P N /N Y /LB crlf /NFL /Q").c_str()),
            0);
  const std::string d = list.string() + "/";
  // Each entry opens with the list's options but not the unknown ones, read-only, numbered,
  // without a prompt.
  std::vector<std::string> expected;
  for (const char* name : {"B.TXT", "a*", "b.txt", "x y.txt"})
    expected.push_back(quotedName(d + name, true) + " /BIDI LOGICAL /DT RPG600" + prefixOptions() +
                       " /LB crlf /NFL");
  std::vector<std::string> opened = opens(commands());
  EXPECT_EQ(opened, expected) << "unknown options are not handed on";
  for (const auto& document : editor_.documents()) {
    const auto* record = static_cast<const DocumentInfo*>(document->fileData);
    ASSERT_NE(record, nullptr) << document->name;
    EXPECT_TRUE(record->browse() && record->seqNum()) << document->name;
    EXPECT_EQ(record->sourceType, "RPG") << document->name;
  }
  EXPECT_TRUE(boxes_.empty()) << "no prompt";

  // The same files in a list of their own (those of the first list are open now).
  const fs::path again = dir_ / "again";
  fs::copy(list, again, fs::copy_options::recursive);
  EXPECT_EQ(call(("L " + again.string() + "/*.txt").c_str()), 0);
  opened = opens(commands());
  ASSERT_EQ(opened.size(), 2u) << "case counts; directories are skipped";
  EXPECT_TRUE(opened[1].starts_with(quotedName(again.string() + "/x y.txt", true))) << opened[1];

  EXPECT_EQ(call(("L " + d + "*.none").c_str()), -6);
  EXPECT_EQ(call(("L " + d + "nodir/*").c_str()), -6);
  EXPECT_TRUE(opens(commands()).empty());
  EXPECT_EQ(fileListOptions(LoadValues{}), "");
}

}  // namespace
}  // namespace merl::extension
