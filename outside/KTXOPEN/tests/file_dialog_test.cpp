// The file dialog answered by a scripted user on each back end: what each kind shows and
// answers, the kept dialog switched between modes, the Open button's handler, the file list, and
// a dialog that cannot be made.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>

#include "outside/KTXOPEN/i_file600_dialog.h"
#include "platform/ui/qt/testing/test_back_ends.h"
#include "platform/ui/testing/scripted_user.h"

namespace {

namespace fs = std::filesystem;
using merl::ktxopen::DialogParms;
using merl::ui::FrameWindow;
using merl::ui::testing::Driver;
using merl::ui::testing::ScriptedUser;
using D = IFile600Dialog;
using Script = ScriptedUser::Script;

// A folder with two text files, one other file and a folder.
fs::path makeFolder() {
  const fs::path folder = fs::path(std::getenv("MERL_HOME")) / "files";
  fs::create_directories(folder / "sub");
  for (const char* name : {"b.txt", "a.txt", "c.rpg"}) std::ofstream(folder / name) << "x\n";
  return folder;
}

class FileDialogTest : public merl::ui::testing::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    folder_ = makeFolder();
  }
  fs::path folder_;
  DialogParms parms_{0, 6144};
};

struct KindCase {
  const char* name;
  std::function<void(D::Settings&)> choose;
  Script script;
  std::function<void(const D&)> check;
};

TEST_P(FileDialogTest, EachKindShowsItsSettingsAndAnswersWhatItsUserChose) {
  const std::string start = (folder_ / "a.txt").string();
  const KindCase cases[] = {
      {"OpenForEditing", [](D::Settings& s) { s.setOpenDialog("", 0); },
       [&](FrameWindow& w, Driver& d) {
         EXPECT_EQ(w.title(), "Open File for Editing");
         EXPECT_FALSE(d.shownChecked(w, D::kBrowse));
         d.type(w, D::kSourceType, "RPGLE");
         d.press(w, D::kSequenceNumbers);
         d.press(w, D::kOk);
       },
       [](const D& dialog) {
         EXPECT_EQ(dialog.sourceType(), "RPGLE");
         EXPECT_TRUE(dialog.sequenceNumbers());
         EXPECT_FALSE(dialog.isBrowse());
       }},
      {"OpenForBrowsing", [](D::Settings& s) { s.setOpenBrowseDialog("", 0); },
       [](FrameWindow& w, Driver& d) {
         EXPECT_EQ(w.title(), "Open File for Browsing");
         EXPECT_TRUE(d.shownChecked(w, D::kBrowse));
         EXPECT_FALSE(d.shownChecked(w, D::kSequenceNumbers));
         EXPECT_NE(w.control(D::kSourceType)->items.size(), 0u) << "the store's source types";
         d.press(w, D::kOk);
       },
       [](const D& dialog) {
         EXPECT_TRUE(dialog.isBrowse());
         EXPECT_FALSE(dialog.sequenceNumbers());
       }},
      {"GetWithPrefix", [](D::Settings& s) { s.setGetDialog("", 0); },
       [](FrameWindow& w, Driver& d) {
         EXPECT_EQ(w.title(), "Get File");
         EXPECT_EQ(w.control(D::kBrowse), nullptr);
         d.press(w, D::kPrefix);
         d.select(w, D::kFiles, 3);  // ../ sub/ a.txt b.txt
         d.enter(w);
       },
       [&](const D& dialog) {
         EXPECT_TRUE(dialog.prefixChoice());
         EXPECT_EQ(dialog.fileName(), (folder_ / "b.txt").string());
       }},
      {"SaveAsWithADescription", [](D::Settings& s) { s.setSaveAsDialog("", 0).keepDefaults(); },
       [](FrameWindow& w, Driver& d) {
         EXPECT_EQ(w.title(), "Save File As");
         EXPECT_EQ(d.shownText(w, D::kDescription), "Old text");
         d.type(w, D::kDescription, "New text");
         d.type(w, D::kFileName, "<SYS1>LIB/QRPGSRC(PAY ROLL)");
         d.press(w, D::kOk);
       },
       [](const D& dialog) {
         EXPECT_EQ(dialog.description(), "New text");
         EXPECT_EQ(dialog.fileName(), "<SYS1>LIB/QRPGSRC(PAY ROLL)");
         EXPECT_FALSE(dialog.prefixChoice());
       }},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    D::Settings settings;
    c.choose(settings);
    settings.setFileName(start).setFilePattern("*.txt");
    ScriptedUser user(driver(), {[&](FrameWindow& w, Driver& d) {
                        EXPECT_EQ(d.shownText(w, D::kFileName), start);
                        EXPECT_EQ(d.shownText(w, D::kFilePattern), "*.txt");
                        EXPECT_EQ(d.shownItems(w, D::kFiles),
                                  (std::vector<std::string>{"../", "sub/", "a.txt", "b.txt"}));
                        c.script(w, d);
                      }});
    D dialog(0, settings, D::defaultStyle(), parms_);
    dialog.setDescription("Old text");
    EXPECT_EQ(dialog.showModally(), 1);
    EXPECT_EQ(dialog.result(), 1);
    c.check(dialog);
    EXPECT_EQ(user.shown().size(), 1u);
  }
}

TEST_P(FileDialogTest, CancelOrClosingAnswersZero) {
  const Script endings[] = {[](FrameWindow& w, Driver& d) { d.press(w, D::kCancel); },
                            [](FrameWindow& w, Driver& d) { d.close(w); }};
  for (const Script& ending : endings) {
    ScriptedUser user(driver(), {[&](FrameWindow& w, Driver& d) {
                        d.type(w, D::kFileName, "typed");
                        ending(w, d);
                      }});
    D::Settings settings;
    D dialog(0, settings.setGetDialog("", 0), D::defaultStyle(), parms_);
    EXPECT_EQ(dialog.showModally(), 0);
    EXPECT_EQ(dialog.result(), 0);
  }
}

// Records what the dialog held at each confirmation.
class RecordingHandler : public IFile600DialogHandler {
 public:
  int confirm(IFile600Dialog& dialog) override {
    confirmed.push_back(dialog.fileName() + (dialog.isBrowse() ? " browse" : " edit"));
    return 0;
  }
  std::vector<std::string> confirmed;
};

TEST_P(FileDialogTest, TheKeptDialogSwitchesModesAndItsOpenButtonConfirmsAndStaysUp) {
  RecordingHandler handler;
  D::Settings settings;
  settings.setOpenBrowseDialog("", 0);
  D dialog(0, &handler, settings, D::defaultStyle(), parms_);
  {
    ScriptedUser user(driver(), {[](FrameWindow& w, Driver& d) {
                                   d.type(w, D::kFileName, "one.txt");
                                   d.press(w, D::kOpenButton);
                                 },
                                 [](FrameWindow& w, Driver& d) {
                                   EXPECT_TRUE(d.shownVisible(w)) << "up again after Open";
                                   d.type(w, D::kFileName, "two.txt");
                                   d.press(w, D::kOk);
                                 }});
    EXPECT_EQ(dialog.showModally(), 1);
    EXPECT_EQ(handler.confirmed, std::vector<std::string>{"one.txt browse"})
        << "OK ends the dialog without confirming through the handler";
    EXPECT_EQ(dialog.fileName(), "two.txt");
  }
  dialog.setEditMode();
  dialog.setFileName("three.txt");
  ScriptedUser user(driver(), {[](FrameWindow& w, Driver& d) {
                                 EXPECT_EQ(w.title(), "Open File for Editing");
                                 EXPECT_EQ(d.shownText(w, D::kFileName), "three.txt");
                                 EXPECT_FALSE(d.shownChecked(w, D::kBrowse));
                                 d.press(w, D::kOpenButton);
                               },
                               [](FrameWindow& w, Driver& d) { d.press(w, D::kCancel); }});
  EXPECT_EQ(dialog.showModally(), 0);
  EXPECT_EQ(handler.confirmed, (std::vector<std::string>{"one.txt browse", "three.txt edit"}));
  EXPECT_EQ(user.shown(), (std::vector<unsigned long>{D::kOpenDialogId, D::kOpenDialogId}));
}

TEST_P(FileDialogTest, EnteringAFolderListsItAndEnteringAFileIsOk) {
  std::ofstream(folder_ / "sub" / "inner.txt") << "x\n";
  D::Settings settings;
  settings.setOpenDialog("", 0).setFileName((folder_ / "a.txt").string()).setFilePattern("*.rpg");
  ScriptedUser user(
      driver(), {[](FrameWindow& w, Driver& d) {
        EXPECT_EQ(d.shownItems(w, D::kFiles), (std::vector<std::string>{"../", "sub/", "c.rpg"}));
        d.type(w, D::kFilePattern, "*.txt");
        d.enterItem(w, D::kFiles, 1);
        EXPECT_EQ(d.shownItems(w, D::kFiles), (std::vector<std::string>{"../", "inner.txt"}));
        d.enterItem(w, D::kFiles, 1);
      }});
  D dialog(0, settings, D::defaultStyle(), parms_);
  EXPECT_EQ(dialog.showModally(), 1);
  EXPECT_EQ(dialog.fileName(), (folder_ / "sub" / "inner.txt").string());
}

TEST_P(FileDialogTest, ADialogThatCannotBeMadeThrowsAndTheNextIsMade) {
  D::Settings settings;
  settings.setGetDialog("", 0);
  merl::ktxopen::failDialogs(1);
  EXPECT_THROW(D(0, settings, D::defaultStyle(), parms_), std::bad_alloc);
  D made(0, settings, D::defaultStyle(), parms_);
  EXPECT_NE(made.handle(), 0u);
}

TEST_P(FileDialogTest, ADialogOverAWindowBelongsToIt) {
  std::unique_ptr<FrameWindow> view;
  onGui([&] { view = std::make_unique<FrameWindow>(merl::ui::WindowKind::kFrame, "View"); });
  {
    D::Settings settings;
    D dialog(view->handle(), settings.setGetDialog("", 0), D::defaultStyle(), parms_);
    ScriptedUser user(driver(), {[&](FrameWindow& w, Driver& d) {
                        EXPECT_EQ(w.owner(), view.get());
                        d.press(w, D::kCancel);
                      }});
    dialog.showModally();
    EXPECT_EQ(user.shown().size(), 1u);
  }
  onGui([&] { view.reset(); });
}

MERL_ON_EACH_BACKEND(FileDialogTest);

}  // namespace
