// The dialog commands against the stand-in editor, their dialogs answered by a scripted user: the
// kept open dialog and its Open button, the new-document, properties, source-type and
// file-pattern dialogs, dialogs that cannot be made or fail while shown, and Q's end of the kept
// dialog.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/document/document_info.h"
#include "editor/messages/settings_messages.h"
#include "editor/tests/extension_fixture.h"
#include "outside/KTXOPEN/bsur_file_patterns_dialog.h"
#include "outside/KTXOPEN/bsur_new_dialog.h"
#include "outside/KTXOPEN/bsur_source_types_dialog.h"
#include "outside/KTXOPEN/i_file600_dialog.h"
#include "outside/KTXOPEN/i_properties_dialog.h"
#include "outside/KTXWMN40/ktxwmn40.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/testing/scripted_user.h"
#include "utility/settings/merl_profile.h"

namespace merl::extension {
namespace {

using testing::issued;
using testing::parametersOf;
using ui::FrameWindow;
using ui::testing::Driver;
using ui::testing::ScriptedUser;
using D = IFile600Dialog;
using P = IPropertiesDialog;
using N = ktxopen::BsurNewDialog;
using Script = ScriptedUser::Script;

class DialogCommandsTest : public testing::ExtensionTest {
 protected:
  void SetUp() override {
    ExtensionTest::SetUp();
    state().firstCall = false;  // the first-call set-up stays out of the transcripts
  }
  void TearDown() override {
    ktxopen::failDialogs(0);
    forgetDocuments();
    ExtensionTest::TearDown();
  }
  std::string write(const std::string& name, const std::string& text = "text\n") {
    std::ofstream(dir_ / name) << text;
    return (dir_ / name).string();
  }
  // Opens the file through the extension, so that the document has a record.
  DocumentInfo& load(const std::string& name) {
    const std::string path = write(name);
    EXPECT_EQ(call(("L \"" + path + "\"").c_str()), 0);
    DocumentInfo* info = currentDocumentInfo(handle());
    EXPECT_NE(info, nullptr);
    return *info;
  }
  static bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string storedFileSetting(const std::string& file, const char* key) {
    MERLProfile files(kFileSettings, kProfileFile, 0);
    // The stored texts hold their terminating zero.
    return files.containsKey(key, file.c_str()) ? files.textWithKey(key, file.c_str()).c_str()
                                                : "(none)";
  }

  ui::testing::ModelDriver driver_;
};

TEST_F(DialogCommandsTest, OpenDialogIsKeptSwitchedBetweenModesAndLoadsTheChoice) {
  const std::string start = load("start.txt").localPath;
  const std::string chosen = write("my file.txt");
  commands();
  ui::Handle first = 0, second = 0;
  {
    ScriptedUser user(driver_, {[&](FrameWindow& w, Driver& d) {
                        first = w.handle();
                        EXPECT_EQ(w.title(), "Open File for Browsing");
                        EXPECT_TRUE(d.shownChecked(w, D::kBrowse));
                        EXPECT_EQ(d.shownText(w, D::kFileName), start);
                        d.type(w, D::kFileName, chosen);
                        d.type(w, D::kSourceType, "CBL");
                        d.press(w, D::kOk);
                      }});
    EXPECT_EQ(call("B"), 0);
  }
  ASSERT_NE(state().openDialog, nullptr);
  const DocumentInfo* browsed = currentDocumentInfo(handle());
  ASSERT_NE(browsed, nullptr);
  EXPECT_EQ(documentName(*browsed), chosen) << "the name with a blank came through whole";
  EXPECT_EQ(browsed->sourceType, "CBL");
  EXPECT_TRUE(browsed->browse());
  EXPECT_FALSE(browsed->seqNum());
  EXPECT_EQ(ui::focusRequests().back(), EditQueryCurrentView(handle())) << "the view has focus";
  EXPECT_FALSE(state().dialogShowing);

  // The same window, now for editing, with sequence numbers.
  const std::string numbered = write("numbered.txt");
  {
    ScriptedUser user(driver_, {[&](FrameWindow& w, Driver& d) {
                        second = w.handle();
                        EXPECT_EQ(w.title(), "Open File for Editing");
                        EXPECT_FALSE(d.shownChecked(w, D::kBrowse));
                        EXPECT_EQ(d.shownText(w, D::kFileName), chosen);
                        d.type(w, D::kFileName, numbered);
                        d.type(w, D::kSourceType, "");
                        d.press(w, D::kSequenceNumbers);
                        d.press(w, D::kOk);
                      }});
    EXPECT_EQ(call("o"), 0);
  }
  EXPECT_EQ(second, first);
  const DocumentInfo* edited = currentDocumentInfo(handle());
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(edited->localPath, numbered);
  EXPECT_FALSE(edited->browse());
  EXPECT_TRUE(edited->seqNum());

  // Cancel, or OK without a name, loads nothing.
  const Script endings[] = {[](FrameWindow& w, Driver& d) { d.press(w, D::kCancel); },
                            [](FrameWindow& w, Driver& d) {
                              d.type(w, D::kFileName, "");
                              d.press(w, D::kOk);
                            }};
  for (const Script& ending : endings) {
    const std::size_t open = editor_.documents().size();
    ScriptedUser user(driver_, {ending});
    EXPECT_EQ(call("O"), 0);
    EXPECT_EQ(editor_.documents().size(), open);
  }
}

TEST_F(DialogCommandsTest, OpenButtonLoadsForTheEditorAndTheDialogStaysUp) {
  const std::string one = write("one.txt");
  const std::string two = write("two.txt");
  ScriptedUser user(driver_, {[&](FrameWindow& w, Driver& d) {
                                d.type(w, D::kFileName, one);
                                d.press(w, D::kOpenButton);
                              },
                              [&](FrameWindow& w, Driver& d) {
                                d.type(w, D::kFileName, two);
                                d.press(w, D::kBrowse);
                                d.press(w, D::kOpenButton);
                              },
                              [](FrameWindow& w, Driver& d) { d.press(w, D::kCancel); }});
  EXPECT_EQ(call("O"), 0);
  EXPECT_EQ(state().openDialogHandler.editor(), handle());
  ASSERT_EQ(editor_.documents().size(), 2u);
  EXPECT_EQ(editor_.documents()[0]->name, one);
  const DocumentInfo* last = currentDocumentInfo(handle());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->localPath, two);
  EXPECT_TRUE(last->browse());
}

TEST_F(DialogCommandsTest, WhileADialogShowsBAndOBringItForwardAndAnswerOne) {
  std::vector<int> nested;
  ui::Handle dialog = 0;
  std::vector<ui::Handle> focused;
  ScriptedUser user(driver_, {[&](FrameWindow& w, Driver& d) {
                      dialog = w.handle();
                      nested.push_back(call("B"));
                      nested.push_back(call("O"));
                      focused = ui::focusRequests();
                      d.press(w, D::kCancel);
                    }});
  EXPECT_EQ(call("B"), 0);
  EXPECT_EQ(nested, (std::vector<int>{1, 1}));
  EXPECT_EQ(std::count(focused.begin(), focused.end(), dialog), 2);
  EXPECT_FALSE(state().dialogShowing);
  EXPECT_EQ(user.shown().size(), 1u) << "no second dialog came up";
}

TEST_F(DialogCommandsTest, AFailingOpenDialogIsMadeAgainOnceAndNeverLeavesTheCommandsRefused) {
  const std::string chosen = write("after.txt");
  std::vector<ui::Handle> windows;
  const Script fails = [&](FrameWindow& w, Driver&) {
    windows.push_back(w.handle());
    throw std::runtime_error("the dialog broke");
  };
  {
    ScriptedUser user(driver_, {fails, [&](FrameWindow& w, Driver& d) {
                                  windows.push_back(w.handle());
                                  d.type(w, D::kFileName, chosen);
                                  d.press(w, D::kOk);
                                }});
    EXPECT_EQ(call("B"), 0);
  }
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_NE(windows[0], windows[1]) << "a new dialog for the retry";
  ASSERT_NE(currentDocumentInfo(handle()), nullptr);
  EXPECT_EQ(currentDocumentInfo(handle())->localPath, chosen);

  // Failing twice ends the command through the entry's failure frame; nothing stays set.
  {
    ScriptedUser user(driver_, {fails, fails});
    EXPECT_EQ(call("O"), -6);
  }
  EXPECT_EQ(state().openDialog, nullptr);
  EXPECT_FALSE(state().dialogShowing);
  ScriptedUser user(driver_, {[](FrameWindow& w, Driver& d) { d.press(w, D::kCancel); }});
  EXPECT_EQ(call("O"), 0);
  EXPECT_EQ(user.shown(), std::vector<unsigned long>{D::kOpenDialogId});
}

TEST_F(DialogCommandsTest, ADialogThatCannotBeMadeAnswersOneAndShowsNothing) {
  load("doc.txt");
  ScriptedUser user(driver_, {});
  for (const char* command : {"A", "B", "O", "G", "K", "N", "P", "T"}) {
    SCOPED_TRACE(command);
    ktxopen::failDialogs(1);
    EXPECT_EQ(call(command), 1);
    EXPECT_FALSE(state().dialogShowing);
  }
  EXPECT_EQ(state().openDialog, nullptr);
  EXPECT_TRUE(user.shown().empty());
}

TEST_F(DialogCommandsTest, PatternAndSourceTypeEditorsShowAndTriggerSetsTheVariable) {
  ScriptedUser user(driver_, {[](FrameWindow& w, Driver& d) { d.press(w, D::kCancel); },
                              [](FrameWindow& w, Driver& d) { d.press(w, D::kOk); }});
  load("doc.txt");
  commands();
  EXPECT_EQ(call("a"), 0);
  EXPECT_EQ(call("T"), 0);
  EXPECT_EQ(call("TRIGGER"), 0);
  EXPECT_EQ(call("trigger on"), 0);
  EXPECT_EQ(user.shown(), (std::vector<unsigned long>{BsurFilePatternsDialog::kDialogId,
                                                      BsurSourceTypesDialog::kDialogId}));
  EXPECT_EQ(parametersOf(commands(), "SET DOCVAR.MERLTRIGGERFULLPARSE"),
            (std::vector<std::string>{"ON", "ON"}));
  EXPECT_EQ(state().bsurDlgParms.first, 0);
  EXPECT_EQ(state().bsurDlgParms.second, 6144u);
}

TEST_F(DialogCommandsTest, NewDocumentTakesTheChosenTypeAndSequenceNumbersWhenTheBoxIsCleared) {
  struct Case {
    const char* what;
    bool hostRecord;
    bool clearBox;
    bool failOpen;
    bool numbered;  // a new document was made with sequence numbers
  } cases[] = {
      {"local, box kept: plain text", false, false, false, false},
      {"local, box cleared: numbered", false, true, false, true},
      {"host record, box comes cleared: numbered", true, false, false, true},
      {"the load fails: the old document keeps its layout", false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    editor_.closeAll();
    DocumentInfo& old = load("old.txt");
    old.setSourceType("RPG");
    old.recordLength = 132;
    if (c.hostRecord) old.setFlag(DocumentInfo::kHost, true);
    commands();
    bool boxShown = false;
    std::string typeShown;
    ScriptedUser user(driver_, {[&](FrameWindow& w, Driver& d) {
                        boxShown = d.shownChecked(w, N::kCheckBox);
                        typeShown = d.shownText(w, N::kSourceType);
                        d.type(w, N::kSourceType, "cbl");
                        if (c.clearBox && boxShown) d.press(w, N::kCheckBox);
                        d.press(w, N::kOk);
                      }});
    if (c.failOpen) editor_.answerNext("LXKDIT LX", -1);
    const std::size_t open = editor_.documents().size();
    const int result = call("N");
    EXPECT_EQ(boxShown, !c.hostRecord);
    EXPECT_EQ(typeShown, "RPG");
    const std::vector<std::string> issuedNow = commands();
    EXPECT_EQ(contains(issuedNow, issued("SET TEXTLIMIT", "80")), c.numbered);
    if (c.failOpen) {
      EXPECT_NE(result, 0);
      EXPECT_EQ(editor_.documents().size(), open);
      EXPECT_EQ(old.recordLength, 132);
      continue;
    }
    EXPECT_EQ(result, 0);
    ASSERT_EQ(editor_.documents().size(), open + 1);
    const DocumentInfo* made = currentDocumentInfo(handle());
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, &old);
    EXPECT_EQ(made->sourceType, "CBL");
    EXPECT_EQ(made->seqNum(), c.numbered);
    EXPECT_EQ(made->recordLength, c.numbered ? 92 : 0);
  }
  ScriptedUser cancel(driver_, {[](FrameWindow& w, Driver& d) { d.press(w, N::kCancel); }});
  const std::size_t open = editor_.documents().size();
  EXPECT_EQ(call("N"), 0);
  EXPECT_EQ(editor_.documents().size(), open);
}

TEST_F(DialogCommandsTest, PropertiesAreKeptInTheRecordTheStoreAndTheEditor) {
  struct Case {
    const char* what;
    const char* type;
    const char* length;
    bool toggleNumbers;
    std::int32_t keptLength;
    const char* storedLength;  // ".LRECL" afterwards
    const char* storedNumbers;
    std::vector<std::string> textLimit;
    const char* reload;  // the posted command; none when empty
  } cases[] = {
      {"nothing but the length changes", "RPG", "100", false, 100, "100", "600", {"88"}, ""},
      {"2500 is not kept and removes the stored length", "RPG", "2500", false, 92, "(none)",
       "600", {"80"}, ""},
      {"a new type reloads", "CLLE", "92", false, 92, "92", "600", {}, "MACRO RELOAD /ST CLLE /N Y"},
      {"no sequence numbers reloads", "RPG", "0", true, 0, "(none)", "(none)", {},
       "MACRO RELOAD /ST RPG /N N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    editor_.closeAll();
    DocumentInfo& info = load("props.rpg");
    info.setSourceType("RPG");
    info.setDescription("  Old text ");
    info.recordLength = 92;
    info.setFlag(DocumentInfo::kSeqNum, true);
    commands();
    PropDlgParms shown;
    ScriptedUser user(driver_, {[&](FrameWindow& w, Driver& d) {
                        shown.sourceType = d.shownText(w, P::kSourceType);
                        shown.description = d.shownText(w, P::kDescription);
                        shown.systemName = d.shownText(w, P::kSystemName);
                        shown.name = d.shownText(w, P::kName);
                        shown.recordLength =
                            static_cast<std::uint16_t>(std::stoi(d.shownText(w, P::kRecordLength)));
                        shown.sequenceNumbers = d.shownChecked(w, P::kSequenceNumbers);
                        d.type(w, P::kSourceType, c.type);
                        d.type(w, P::kDescription, " New text\t");
                        d.type(w, P::kRecordLength, c.length);
                        if (c.toggleNumbers) d.press(w, P::kSequenceNumbers);
                        d.press(w, P::kOk);
                      }});
    // As a menu runs it: what the command posts runs once it has returned.
    EXPECT_EQ(editor_.run("MERL P"), 0);
    EXPECT_EQ(shown.sourceType, "RPG");
    EXPECT_EQ(shown.description, "Old text");
    EXPECT_EQ(shown.systemName, "LOCAL");
    EXPECT_EQ(shown.name, info.localPath);
    EXPECT_EQ(shown.recordLength, 92);
    EXPECT_EQ(shown.sequenceNumbers, 1);
    EXPECT_EQ(info.description, "New text");
    EXPECT_EQ(info.recordLength, c.keptLength);
    EXPECT_EQ(info.sourceType, "RPG") << "the reload takes the new type";
    EXPECT_EQ(storedFileSetting(info.localPath, ".LRECL"), c.storedLength);
    EXPECT_EQ(storedFileSetting(info.localPath, ".SEQNUM"), c.storedNumbers);
    EXPECT_EQ(storedFileSetting(info.localPath, ".SUBJECT"), "New text");
    if (std::string(c.type) == "CLLE") {
      EXPECT_EQ(storedFileSetting(info.localPath, ".TYPE"), "CLLE");
    }
    const std::vector<std::string> issuedNow = commands();
    EXPECT_EQ(parametersOf(issuedNow, "SET TEXTLIMIT"), c.textLimit);
    const bool reloaded = *c.reload != '\0';
    EXPECT_EQ(issuedNow.back(), reloaded ? issued(c.reload, "") : issued("MERL P", ""));
  }
}

TEST_F(DialogCommandsTest, PropertiesOfABrowsedDocumentSetNoTextLimitAndCancelChangesNothing) {
  DocumentInfo& info = load("browsed.txt");
  info.recordLength = 92;
  info.setFlag(DocumentInfo::kBrowse, true);
  commands();
  {
    ScriptedUser user(driver_, {[](FrameWindow& w, Driver& d) { d.press(w, P::kOk); }});
    EXPECT_EQ(call("P"), 0);
  }
  EXPECT_TRUE(parametersOf(commands(), "SET TEXTLIMIT").empty());
  ScriptedUser user(driver_, {[](FrameWindow& w, Driver& d) {
                      d.type(w, P::kRecordLength, "50");
                      d.press(w, P::kCancel);
                    }});
  EXPECT_EQ(call("P"), 0);
  EXPECT_EQ(info.recordLength, 92);
  EXPECT_TRUE(commands().empty());

  // Without a record there is nothing to show.
  openDocument("plain.txt");
  EXPECT_EQ(call("P"), 0);
  EXPECT_EQ(user.shown().size(), 1u);
}

TEST_F(DialogCommandsTest, EndOfSessionDeletesTheKeptDialog) {
  {
    ScriptedUser user(driver_, {[](FrameWindow& w, Driver& d) { d.press(w, D::kCancel); }});
    EXPECT_EQ(call("B"), 0);
  }
  ASSERT_NE(state().openDialog, nullptr);
  const ui::Handle kept = state().openDialog->handle();
  EXPECT_EQ(call("Q"), 0);
  EXPECT_EQ(state().openDialog, nullptr);
  EXPECT_EQ(FrameWindow::fromHandle(kept), nullptr) << "its window is gone";
}


TEST_F(DialogCommandsTest, GetDialogInsertsTheChosenFileWithOrWithoutItsPrefix) {
  const std::string start = load("target.txt").localPath;
  const std::string chosen = write("my part.txt", "INSERTED\n");
  struct Case {
    bool prefix;
    const char* get;  // the get command's parameter after the quoted name
  } cases[] = {{false, " /BIDI LOGICAL"}, {true, " /PF 999999XXXXXX /BIDI LOGICAL"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    commands();
    std::string shownName;
    ScriptedUser user(driver_, {[&](FrameWindow& w, Driver& d) {
                        shownName = d.shownText(w, D::kFileName);
                        EXPECT_EQ(w.title(), "Get File");
                        d.type(w, D::kFileName, chosen);
                        if (c.prefix) d.press(w, D::kPrefix);
                        d.press(w, D::kOk);
                      }});
    EXPECT_EQ(call("G"), 0);
    EXPECT_EQ(shownName, start);
    EXPECT_EQ(parametersOf(commands(), "LXKDIT GET"),
              std::vector<std::string>{"\"" + chosen + "\"" + c.get});
  }
  ASSERT_EQ(editor_.current()->lines.size(), 3u);
  EXPECT_EQ(editor_.current()->lines[1].text, "INSERTED");
  EXPECT_FALSE(state().dialogShowing);

  ScriptedUser user(driver_, {[](FrameWindow& w, Driver& d) { d.press(w, D::kCancel); }});
  EXPECT_EQ(call("G"), 0);
  EXPECT_TRUE(parametersOf(commands(), "LXKDIT GET").empty());
}

TEST_F(DialogCommandsTest, GetIsRefusedWhileTheOpenDialogShows) {
  int nested = 0;
  ScriptedUser user(driver_, {[&](FrameWindow& w, Driver& d) {
                      nested = call("G");
                      d.press(w, D::kCancel);
                    }});
  EXPECT_EQ(call("O"), 0);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(user.shown(), std::vector<unsigned long>{D::kOpenDialogId});
}

// A message box's answer, as the user gives it.
Script answerBox(ui::BoxAnswer answer, std::string* text = nullptr) {
  return [answer, text](FrameWindow& w, Driver& d) {
    ASSERT_NE(w.messageBox(), nullptr);
    if (text) *text = w.messageBox()->title;
    d.press(w, static_cast<ui::ControlId>(answer));
  };
}

TEST_F(DialogCommandsTest, TypeChangeWithoutChangeRefillsTheDocumentFromItsLocalCopy) {
  DocumentInfo& info = load("my doc.txt");
  info.setSourceType("TXT");
  editor_.run("SET AUTOCHECK ON");
  ASSERT_EQ(editor_.run("INSERT edited"), 0);
  commands();

  // Its unsaved changes would be lost: the user may cancel.
  std::string asked;
  {
    ScriptedUser user(driver_, {answerBox(ui::BoxAnswer::kCancel, &asked)});
    EXPECT_EQ(call("\\"), 0);
  }
  EXPECT_NE(asked.find("1165"), std::string::npos) << asked;
  EXPECT_TRUE(parametersOf(commands(), "LXKDIT GET").empty());
  EXPECT_EQ(editor_.current()->lines.size(), 2u);

  {
    ScriptedUser user(driver_, {answerBox(ui::BoxAnswer::kOk)});
    EXPECT_EQ(call("\\ /N N /ST TXT"), 0);
    EXPECT_EQ(user.shown().size(), 1u);
  }
  // The old text goes only once the copy's is in.
  const std::vector<std::string> expected = {
      issued("MULT ;SET AUTOCHECK OFF ; SET PARSER  ;CHECK ;BLOCK CLEAR ;TOP ;BLOCK SET ELEMENT "
             ";BOTTOM ;BLOCK SET ELEMENT",
             ""),
      issued("LXKDIT GET", "\"" + info.localPath + "\" /BIDI LOGICAL"),
      issued("MULT ;BLOCK DELETE ;CHECK ;SET AUTOCHECK", "ON ;SET PARSER "),
  };
  const std::vector<std::string> issuedNow = commands();
  auto at = issuedNow.begin();
  for (const std::string& each : expected) {
    at = std::find(at, issuedNow.end(), each);
    EXPECT_NE(at, issuedNow.end()) << each;
  }
  ASSERT_EQ(editor_.current()->lines.size(), 1u);
  EXPECT_EQ(editor_.current()->lines[0].text, "text");
  EXPECT_EQ(currentDocumentInfo(handle()), &info) << "the same document and record";

  // Sequence numbers kept on: the copy's prefixes come in as such. The refill itself left
  // changes, which the user is warned of again.
  info.setFlag(DocumentInfo::kSeqNum, true);
  ScriptedUser user(driver_, {answerBox(ui::BoxAnswer::kOk)});
  EXPECT_EQ(call("\\ /N"), 0);
  EXPECT_EQ(parametersOf(commands(), "LXKDIT GET"),
            std::vector<std::string>{"\"" + info.localPath + "\" /PF 999999XXXXXX /BIDI LOGICAL"});
}

TEST_F(DialogCommandsTest, ARefillWhoseCopyCannotBeReadKeepsTheText) {
  DocumentInfo& info = load("gone.txt");
  info.setSourceType("TXT");
  ASSERT_EQ(editor_.run("INSERT edited"), 0);
  auto texts = [this] {
    std::vector<std::string> lines;
    for (const auto& line : editor_.current()->lines) lines.push_back(line.text);
    return lines;
  };
  const std::vector<std::string> before = texts();
  std::filesystem::remove(info.localPath);
  ScriptedUser user(driver_, {answerBox(ui::BoxAnswer::kOk)});
  EXPECT_NE(call("\\"), 0);
  EXPECT_EQ(texts(), before);
  EXPECT_EQ(editor_.current()->blockFirst, 0) << "no block is left marked";
}

TEST_F(DialogCommandsTest, TypeChangeQuitsAndLoadsAgainWithTheNewSettings) {
  struct Case {
    const char* what;
    const char* command;
    bool browse;
    bool edit;
    std::optional<ui::BoxAnswer> answer;
    int result;
    bool reloaded;
    const char* savedText;  // the file afterwards
    const char* type;       // the new record's
    bool seqNum;
  } cases[] = {
      {"a new type", "\\ /ST CLLE", false, false, std::nullopt, 0, true, "text\n", "CLLE",
       false},
      {"browsed: opened again for editing", "\\", true, false, std::nullopt, 0, true, "text\n",
       "TXT", false},
      {"saved first", "\\ /N Y", false, true, ui::BoxAnswer::kYes, 0, true, "text\nedited\n",
       "TXT", true},
      {"changes dropped", "\\ /SEQNUM Y", false, true, ui::BoxAnswer::kNo, 0, true, "text\n",
       "TXT", true},
      {"cancelled", "\\ /ST CLLE", false, true, ui::BoxAnswer::kCancel, 0, false, "text\n",
       "TXT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    editor_.closeAll();
    DocumentInfo& old = load("typed.txt");
    const std::string path = old.localPath;
    old.setSourceType("TXT");
    old.setFlag(DocumentInfo::kBrowse, c.browse);
    if (c.edit) {
      ASSERT_EQ(editor_.run("INSERT edited"), 0);
    }
    commands();
    std::string asked;
    ScriptedUser user(driver_, {answerBox(c.answer.value_or(ui::BoxAnswer::kOk), &asked)});
    EXPECT_EQ(call(c.command), c.result);
    EXPECT_EQ(user.shown().size(), c.answer ? 1u : 0u);
    if (c.answer) {
      EXPECT_NE(asked.find("1178"), std::string::npos) << asked;
    }
    std::ifstream file(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), c.savedText);
    const std::vector<std::string> issuedNow = commands();
    ASSERT_EQ(editor_.documents().size(), 1u);
    const DocumentInfo* now = currentDocumentInfo(handle());
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->sourceType, c.type);
    EXPECT_EQ(now->seqNum(), c.seqNum);
    if (!c.reloaded) {
      EXPECT_EQ(now, &old);
      EXPECT_FALSE(contains(issuedNow, issued("MULT ;QQUIT", ";SSHOW")));
      continue;
    }
    EXPECT_FALSE(now->browse());
    EXPECT_EQ(now->localPath, path);
    const auto quit = std::find(issuedNow.begin(), issuedNow.end(), issued("MULT ;QQUIT", ";SSHOW"));
    ASSERT_NE(quit, issuedNow.end());
    const auto open = std::find_if(quit, issuedNow.end(), [](const std::string& line) {
      return line.starts_with(issued("LXKDIT LX", "").substr(0, 30));
    });
    ASSERT_NE(open, issuedNow.end());
    EXPECT_EQ(issuedNow.back(), issued("SSHOW", ""));
  }
}

TEST_F(DialogCommandsTest, TypeChangeOfADocumentWithoutRecordOrFileOrWhoseSaveFails) {
  openDocument("plain.txt");
  EXPECT_EQ(call("\\ /ST CLLE"), 0);
  auto* unnamed = new DocumentInfo;
  unnamed->localPath = "\"\"";
  editor_.current()->fileData = unnamed;
  EXPECT_EQ(call("\\ /ST CLLE"), 1);
  forgetDocuments();

  DocumentInfo& info = load("unsaved.txt");
  ASSERT_EQ(editor_.run("INSERT edited"), 0);
  commands();
  editor_.answerNext("LXKDIT SAVE", -1);
  ScriptedUser user(driver_, {answerBox(ui::BoxAnswer::kYes)});
  EXPECT_EQ(call("\\ /ST CLLE"), -1);
  EXPECT_EQ(currentDocumentInfo(handle()), &info);
  EXPECT_FALSE(contains(commands(), issued("MULT ;QQUIT", ";SSHOW")));
}


TEST_F(DialogCommandsTest, SaveAsOffersTheDocumentsNameAndTheFilesOfItsSourceType) {
  {
    MERLProfile settings(kApplicationSettings, kProfileFile, 0);
    const char* patterns = MERLProfile::applLocalPatternAssoc;
    settings.setText("MYTYPE", "MYT", patterns);  // no extension: not offered
    settings.setText("*.myt", "MYT", patterns);
    settings.setText("*.mt2", "MYT", patterns);
  }
  struct Case {
    const char* what;
    std::uint32_t flags;
    const char* type;
    const char* name;     // shown
    const char* pattern;  // shown
  } cases[] = {
      {"a host member of a type with a pattern", DocumentInfo::kHost, "MYT",
       "<SYS1>MYLIB/QRPGSRC(PAY)", "*.myt"},
      {"a host member of a type without one", DocumentInfo::kHost, "NOPAT",
       "<SYS1>MYLIB/QRPGSRC(PAY)", "*"},
      {"a part", DocumentInfo::kHost | DocumentInfo::kPart, "MYT", "", "*.myt"},
  };
  openDocument("member.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocumentInfo record;
    record.localPath = (dir_ / "member.txt").string();
    record.system = "SYS1";
    record.member = "MYLIB/QRPGSRC(PAY)";
    record.part = "PRJ(P) GRP(G) TYPE(T) PART(PAY)";
    record.flags = c.flags;
    record.setSourceType(c.type);
    record.setDescription(" Pay roll \t");
    editor_.current()->fileData = &record;
    std::string name, pattern, description;
    ScriptedUser user(driver_, {[&](FrameWindow& w, Driver& d) {
                        EXPECT_EQ(w.title(), "Save File As");
                        name = d.shownText(w, D::kFileName);
                        pattern = d.shownText(w, D::kFilePattern);
                        description = d.shownText(w, D::kDescription);
                        d.press(w, D::kCancel);
                      }});
    EXPECT_EQ(call("K"), 0);
    editor_.current()->fileData = nullptr;
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(pattern, c.pattern);
    EXPECT_EQ(description, "Pay roll");
  }
}

TEST_F(DialogCommandsTest, SaveAsRenamesSavesAndRemembersTheDocumentOrSavesNothingWhenRefused) {
  DocumentInfo& info = load("draft.txt");
  const std::string draft = info.localPath;
  info.setDescription("Draft");
  ASSERT_EQ(editor_.run("INSERT added"), 0);
  commands();

  // A name the re-target refuses: nothing is saved or remembered.
  {
    ScriptedUser user(driver_, {[&](FrameWindow& w, Driver& d) {
                        EXPECT_EQ(d.shownText(w, D::kFileName), draft);
                        d.type(w, D::kFileName, (dir_ / "bad*name.txt").string());
                        d.press(w, D::kOk);
                      }});
    EXPECT_EQ(call("K"), -2);
  }
  std::vector<std::string> issuedNow = commands();
  EXPECT_TRUE(parametersOf(issuedNow, "LXKDIT SAVE").empty());
  EXPECT_TRUE(parametersOf(issuedNow, "SET RECENTFILECMD MERL L").empty());
  EXPECT_EQ(currentDocumentInfo(handle())->localPath, draft);

  const std::string chosen = (dir_ / "final copy.txt").string();
  {
    ScriptedUser user(driver_, {[&](FrameWindow& w, Driver& d) {
                        d.type(w, D::kFileName, chosen);
                        d.type(w, D::kDescription, "Final text");
                        d.press(w, D::kOk);
                      }});
    EXPECT_EQ(call("K"), 0);
  }
  const DocumentInfo* saved = currentDocumentInfo(handle());
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->localPath, chosen);
  EXPECT_EQ(saved->description, "Final text");
  std::ifstream file(chosen);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "text\nadded\n");
  EXPECT_EQ(parametersOf(commands(), "SET RECENTFILECMD MERL L"),
            std::vector<std::string>{"\"" + chosen + "\""});
}

}  // namespace
}  // namespace merl::extension
