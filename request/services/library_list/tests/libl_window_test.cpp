// The library-list window driven as its user drives it, on the headless back end, against a
// server of the simulated host in this process: the window is opened by VDELibl from the test's
// thread and acted on by scripts on the GUI thread.

#include "request/services/library_list/libl_window.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/ui/back_end.h"
#include "platform/ui/testing/scripted_user.h"
#include "request/ktxcreq.h"
#include "request/services/library_list/tests/library_list_fixture.h"
#include "runtime/testing/text_files.h"

namespace {

using merl::request::LiblWindow;
using merl::request::LibraryListImage;
using merl::request::testing::pid;
using merl::request::testing::store;
using merl::ui::BoxAnswer;
using merl::ui::ControlId;
using merl::ui::FrameWindow;
using merl::ui::testing::Driver;
using merl::ui::testing::ScriptedUser;
using Script = ScriptedUser::Script;
using W = LiblWindow;

constexpr ControlId kOk = static_cast<ControlId>(BoxAnswer::kOk);
constexpr ControlId kCancel = static_cast<ControlId>(BoxAnswer::kCancel);
constexpr char kSecondServer[] = "RAPI2";

// The window as its script sees it.
LiblWindow& libl(FrameWindow& window) { return dynamic_cast<LiblWindow&>(window); }

const std::vector<std::string>& items(FrameWindow& window, ControlId id) {
  return window.control(id)->items;
}
const std::string& text(FrameWindow& window, ControlId id) { return window.control(id)->text; }
bool enabled(FrameWindow& window, ControlId id) { return window.control(id)->enabled; }
bool isDefault(FrameWindow& window, ControlId id) { return window.control(id)->isDefault; }

std::vector<std::string> storedList(const std::string& application) {
  MERLProfile profile("Application settings", "KTXCMERL.INI", 0);
  std::vector<std::string> names;
  for (int i = 0; i < 25; ++i) {
    const std::string key = std::to_string(i);
    if (profile.containsKey(key.c_str(), application.c_str())) {
      const std::string name = profile.textWithKey(key.c_str(), application.c_str());
      if (!name.empty()) names.push_back(name);
    }
  }
  return names;
}

bool hasMarks(const std::string& server) {
  MERLProfile profile("Application settings", "KTXCMERL.INI", 0);
  const std::string marks = merl::request::marksApplication(server);
  return profile.containsApplication(marks.c_str()) && !profile.keyNames(marks.c_str()).empty();
}

class LiblWindowTest : public merl::request::testing::LibraryListTest {
 protected:
  void SetUp() override {
    LibraryListTest::SetUp();
    wvcc::testing::writeTextFile(merl::nvkcomDir() / "GWQCTCP.TBL", "TSYS1\nRAPI\nRAPI2\n");
    wvcc::testing::writeTextFile(merl::merlHome() / "appc_systems", "PLU1\n");
  }

  // Opens the window (with a server or none) and lets the scripts act on it and on the windows
  // it brings up; the resource ids of those windows, in order.
  std::vector<unsigned long> run(const char* server, std::vector<Script> scripts) {
    ScriptedUser user(driver_, std::move(scripts));
    EXPECT_EQ(VDELibl(server, nullptr), 0);
    return user.shown();
  }

  // A second server at the same host.
  void registerSecondServer() {
    ASSERT_EQ(merl::request::testing::registerRemoteServer(kSecondServer, location, nullptr), 0);
  }

  merl::ui::testing::ModelDriver driver_;
  merl::ui::ScopedBackend headless_{merl::ui::headlessBackend()};
};

TEST_F(LiblWindowTest, OpenedWithoutAServerListsTheServersAndWaits) {
  const auto shown = run(nullptr, {[](FrameWindow& w, Driver&) {
                           EXPECT_EQ(items(w, W::kServerBox),
                                     (std::vector<std::string>{"TSYS1", "RAPI", "RAPI2", "PLU1"}));
                           EXPECT_EQ(text(w, W::kServerBox), "");
                           EXPECT_EQ(libl(w).currentServer(), "");
                           EXPECT_TRUE(items(w, W::kHostList).empty());
                           EXPECT_TRUE(items(w, W::kWantedList).empty());
                           for (ControlId id : {W::kNameField, W::kAdd, W::kRemove})
                             EXPECT_FALSE(enabled(w, id)) << id;
                           EXPECT_TRUE(isDefault(w, W::kSaveAndClose));
                           EXPECT_EQ(w.help().id, W::kHelpId);
                           EXPECT_EQ(w.help().file, "KTXES600.HLP");
                           // Nothing to save: closing asks nothing.
                           w.userPressed(W::kSaveAndClose);
                         }});
  EXPECT_EQ(shown, std::vector<unsigned long>{311});
  EXPECT_EQ(commands(), std::vector<std::string>{});
}

TEST_F(LiblWindowTest, OpenedWithAServerAppliesShowsAndLoadsItsList) {
  store(merl::request::wantedListApplication(kServer), {{"0", "LIBA"}, {"2", "LIBB"}});
  run(kServer, {[this](FrameWindow& w, Driver&) {
        EXPECT_EQ(libl(w).currentServer(), kServer);
        EXPECT_EQ(text(w, W::kServerBox), kServer);
        EXPECT_EQ(items(w, W::kWantedList), (std::vector<std::string>{"LIBA", "LIBB"}));
        EXPECT_EQ(libl(w).wantedImage().name(1), "LIBB");  // compacted: entry i is item i
        const std::string job = jobLibraryList();
        EXPECT_EQ(job, "QSYS QSYS2 QHLPSYS QUSRSYS LIBA LIBB QGPL QTEMP");
        std::string shown;
        for (const std::string& name : items(w, W::kHostList))
          shown += (shown.empty() ? "" : " ") + name;
        EXPECT_EQ(shown, job);
        EXPECT_TRUE(enabled(w, W::kNameField));
        EXPECT_TRUE(enabled(w, W::kHostListButton));
        EXPECT_EQ(w.focus(), W::kNameField);
        EXPECT_EQ(text(w, W::kInfoArea), "");
        EXPECT_FALSE(w.control(W::kInfoArea)->highlighted);
      }});
  EXPECT_EQ(commands(), (std::vector<std::string>{"ADDLIBLE LIB(LIBB)", "ADDLIBLE LIB(LIBA)"}));
  EXPECT_EQ(needRefreshLIBL(kServer), 0);
}

TEST_F(LiblWindowTest, TheNameFieldDecidesWhatAddAndRemoveDo) {
  store(merl::request::wantedListApplication(kServer), {{"0", "LIBA"}, {"1", "LIBB"}});
  run(kServer, {[](FrameWindow& w, Driver& d) {
        d.type(w, W::kNameField, "LIBB");  // in the list: only Remove
        EXPECT_EQ(w.control(W::kWantedList)->selected, 1);
        EXPECT_TRUE(enabled(w, W::kRemove));
        EXPECT_FALSE(enabled(w, W::kAdd));
        EXPECT_TRUE(isDefault(w, W::kSaveAndClose));
        d.type(w, W::kNameField, "libb");  // the search is case-sensitive
        EXPECT_TRUE(enabled(w, W::kAdd));
        EXPECT_FALSE(enabled(w, W::kRemove));
        d.type(w, W::kNameField, "ABCDEFGHIJK");  // an 11th character is dropped
        EXPECT_EQ(text(w, W::kNameField), "ABCDEFGHIJ");
        d.type(w, W::kNameField, "LIBC  ");  // one blank per change
        EXPECT_EQ(text(w, W::kNameField), "LIBC ");
        d.type(w, W::kNameField, "LIBC ");
        EXPECT_EQ(text(w, W::kNameField), "LIBC");
        EXPECT_TRUE(isDefault(w, W::kAdd));
        d.enter(w);  // a new name: Enter adds it
        EXPECT_EQ(items(w, W::kWantedList), (std::vector<std::string>{"LIBA", "LIBB", "LIBC"}));
        EXPECT_EQ(libl(w).wantedImage().name(2), "LIBC");
        EXPECT_EQ(text(w, W::kNameField), "");
        EXPECT_FALSE(enabled(w, W::kAdd));
        EXPECT_FALSE(enabled(w, W::kRemove));

        d.enterItem(w, W::kWantedList, 0);  // a double-click copies the item into the field
        EXPECT_EQ(text(w, W::kNameField), "LIBA");
        EXPECT_TRUE(enabled(w, W::kRemove));
        d.press(w, W::kRemove);
        EXPECT_EQ(items(w, W::kWantedList), (std::vector<std::string>{"LIBB", "LIBC"}));
        EXPECT_EQ(libl(w).wantedImage().name(0), "LIBB");
        EXPECT_EQ(libl(w).wantedImage().name(2), "");
        EXPECT_EQ(libl(w).listChanged(), 1);
        d.press(w, W::kClose);  // closes without saving
      }});
  EXPECT_EQ(storedList(merl::request::wantedListApplication(kServer)),
            (std::vector<std::string>{"LIBA", "LIBB"}));
}

TEST_F(LiblWindowTest, SavingKeepsTheOldListAndDeletesTheMarks) {
  store(merl::request::wantedListApplication(kServer), {{"0", "LIBA"}});
  store(merl::request::marksApplication(kServer), {{"1", "UPDATED"}});
  const auto shown = run(kServer, {[](FrameWindow& w, Driver& d) {
                           // Up to 26 names in the box; the first 25 are stored.
                           for (int i = 0; i < 25; ++i) {
                             d.type(w, W::kNameField, "L" + std::to_string(i));
                             d.press(w, W::kAdd);
                           }
                           EXPECT_EQ(items(w, W::kWantedList).size(), 26U);
                           d.press(w, W::kSave);  // no question
                           EXPECT_EQ(libl(w).listChanged(), 0);
                           EXPECT_FALSE(w.control(W::kInfoArea)->text.empty());
                           d.press(w, W::kSaveAndClose);  // unchanged: no question
                         }});
  EXPECT_EQ(shown, std::vector<unsigned long>{311});
  std::vector<std::string> expected{"LIBA"};
  for (int i = 0; i < 24; ++i) expected.push_back("L" + std::to_string(i));
  EXPECT_EQ(storedList(merl::request::wantedListApplication(kServer)), expected);
  EXPECT_EQ(storedList(merl::request::appliedListApplication(kServer)),
            std::vector<std::string>{"LIBA"});
  EXPECT_FALSE(hasMarks(kServer));
  EXPECT_EQ(needRefreshLIBL(kServer), 1);
}

TEST_F(LiblWindowTest, SwitchingServersAsksAndCancelKeepsTheStore) {
  registerSecondServer();
  store(merl::request::wantedListApplication(kServer), {{"0", "LIBA"}});
  store(merl::request::wantedListApplication(kSecondServer), {{"0", "LIBD"}});
  const auto shown =
      run(kServer, {[](FrameWindow& w, Driver& d) {
                      d.type(w, W::kNameField, "LIBB");
                      d.press(w, W::kAdd);
                      d.select(w, W::kServerBox, 2);  // asks; cancelled
                      EXPECT_EQ(libl(w).currentServer(), kSecondServer);
                      EXPECT_EQ(items(w, W::kWantedList), std::vector<std::string>{"LIBD"});
                      d.type(w, W::kNameField, "LIBC");
                      d.press(w, W::kAdd);
                      d.select(w, W::kServerBox, 1);  // asks; saved
                      EXPECT_EQ(libl(w).currentServer(), kServer);
                      d.press(w, W::kClose);
                    },
                    [](FrameWindow& w, Driver& d) { d.press(w, kCancel); },
                    [](FrameWindow& w, Driver& d) { d.press(w, kOk); }});
  EXPECT_EQ(shown, (std::vector<unsigned long>{311, W::kQuestionSave, W::kQuestionSave}));
  EXPECT_EQ(storedList(merl::request::wantedListApplication(kServer)),
            std::vector<std::string>{"LIBA"});
  EXPECT_EQ(storedList(merl::request::wantedListApplication(kSecondServer)),
            (std::vector<std::string>{"LIBD", "LIBC"}));
  EXPECT_EQ(storedList(merl::request::appliedListApplication(kSecondServer)),
            std::vector<std::string>{"LIBD"});
}

// Without a current server there is nothing to save the list under: choosing the first server
// asks nothing and stores nothing under an empty name.
TEST_F(LiblWindowTest, TheFirstServerChosenIsShownWithoutAQuestion) {
  store(merl::request::wantedListApplication(kServer), {{"0", "LIBA"}});
  const auto shown = run(nullptr, {[](FrameWindow& w, Driver& d) {
                           d.select(w, W::kServerBox, 1);
                           EXPECT_EQ(libl(w).currentServer(), kServer);
                           EXPECT_EQ(items(w, W::kWantedList), std::vector<std::string>{"LIBA"});
                           EXPECT_FALSE(items(w, W::kHostList).empty());
                           EXPECT_TRUE(enabled(w, W::kNameField));
                           d.press(w, W::kSaveAndClose);
                         }});
  EXPECT_EQ(shown, std::vector<unsigned long>{311});
  MERLProfile profile("Application settings", "KTXCMERL.INI", 0);
  EXPECT_FALSE(profile.containsApplication(merl::request::wantedListApplication("").c_str()));
  EXPECT_FALSE(profile.containsApplication(merl::request::appliedListApplication("").c_str()));
}

TEST_F(LiblWindowTest, ClosingDropsTheMarksOfEndedProcessesOfTheCurrentServer) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string ended = std::to_string(child);
  store(merl::request::marksApplication(kServer),
        {{pid(), "UPDATED"}, {ended, "UPDATED"}, {"1", "UPDATED"}, {"NOTAPID", "UPDATED"}});
  store(merl::request::marksApplication("OTHER"), {{ended, "UPDATED"}});
  run(kServer, {[](FrameWindow& w, Driver& d) { d.close(w); }});
  MERLProfile profile("Application settings", "KTXCMERL.INI", 0);
  auto kept = profile.keyNames(merl::request::marksApplication(kServer).c_str());
  std::sort(kept.begin(), kept.end());
  std::vector<std::string> expected{pid(), "1", "NOTAPID"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(kept, expected);
  EXPECT_TRUE(profile.containsKey(ended.c_str(), merl::request::marksApplication("OTHER").c_str()));
  EXPECT_EQ(commands(), std::vector<std::string>{});  // marked already: nothing applied
}

// Without a display the window closes at once and VDELibl returns.
TEST_F(LiblWindowTest, WithoutAUserTheWindowClosesAtOnce) {
  EXPECT_EQ(VDELibl(nullptr, nullptr), 0);
  EXPECT_EQ(VDELibl("NOSUCH", nullptr), 0);
}

TEST(HostLibraryNames, TakesTenCharacterPiecesUpToTheEndOfTheAnswer) {
  const struct {
    const char* name;
    std::string text;  // from offset 32; the receiver is 32 + 40 bytes
    std::vector<std::string> names;
  } cases[] = {
      {"ZeroEnds", std::string("LIBA      LIBB      \0LIBC      ", 31), {"LIBA", "LIBB"}},
      {"ReceiverEnds",
       "LIBA      LIBB      LIBC      LIBD      ",
       {"LIBA", "LIBB", "LIBC", "LIBD"}},
      {"BlankPieceEnds", "LIBA                LIBC      ", {"LIBA"}},
      {"ShortLastPiece", std::string("LIBA      LIB\0", 14), {"LIBA", "LIB"}},
      {"Empty", std::string(1, '\0'), {}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> receiver(32 + 40, 'X');
    std::memcpy(receiver.data() + 32, c.text.data(), std::min<std::size_t>(c.text.size(), 40));
    EXPECT_EQ(merl::request::hostLibraryNames(receiver), c.names) << c.name;
  }
  EXPECT_TRUE(merl::request::hostLibraryNames(std::vector<std::uint8_t>(32, 'A')).empty());
}

}  // namespace
