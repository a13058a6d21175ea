// The wanted library list in the settings store applied to the host job of a server of the
// simulated host, once per process.

#include "request/services/library_list/library_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "request/ktxcreq.h"
#include "request/services/library_list/tests/library_list_fixture.h"
#include "utility/settings/merl_profile.h"

namespace {

using namespace merl::request;
using merl::request::testing::LibraryListTest;
using merl::request::testing::pid;
using merl::request::testing::store;

TEST_F(LibraryListTest, EmptyListsSendNoCommandAndMarkTheProcess) {
  const std::string before = jobLibraryList();
  EXPECT_EQ(needRefreshLIBL(kServer), 1);
  EXPECT_EQ(refreshLIBL(kServer), 1);
  EXPECT_EQ(commands(), std::vector<std::string>{});
  EXPECT_EQ(jobLibraryList(), before);
  EXPECT_EQ(needRefreshLIBL(kServer), 0);
  MERLProfile profile("Application settings", "KTXCMERL.INI", 0);
  EXPECT_EQ(profile.textWithKey(pid().c_str(), marksApplication(kServer).c_str()), "UPDATED");
  EXPECT_EQ(needRefreshLIBL("OTHER"), 1);
}

TEST_F(LibraryListTest, WantedListBecomesTheFrontOfTheJobsList) {
  store(wantedListApplication(kServer), {{"0", "LIBA"}, {"1", " LIBB "}, {"2", "LIBC"}});
  EXPECT_EQ(refreshLIBL(kServer), 1);
  EXPECT_EQ(commands(), (std::vector<std::string>{"ADDLIBLE LIB(LIBC)", "ADDLIBLE LIB(LIBB)",
                                                  "ADDLIBLE LIB(LIBA)"}));
  EXPECT_EQ(jobLibraryList(), "QSYS QSYS2 QHLPSYS QUSRSYS LIBA LIBB LIBC QGPL QTEMP");
  EXPECT_EQ(needRefreshLIBL(kServer), 0);
}

// The applied list is removed first; the host answers a removal with its own completion
// message, which does not count as success, and the mark is written all the same.
TEST_F(LibraryListTest, AppliedListIsRemovedBeforeTheWantedOneIsAdded) {
  store(wantedListApplication(kServer), {{"0", "LIBA"}});
  ASSERT_EQ(refreshLIBL(kServer), 1);
  store(wantedListApplication(kServer), {{"0", "LIBD"}});
  store(appliedListApplication(kServer), {{"0", "LIBA"}});
  EXPECT_EQ(refreshLIBL(kServer), 0);
  EXPECT_EQ(commands(), (std::vector<std::string>{"ADDLIBLE LIB(LIBA)", "RMVLIBLE LIB(LIBA)",
                                                  "ADDLIBLE LIB(LIBD)"}));
  EXPECT_EQ(jobLibraryList(), "QSYS QSYS2 QHLPSYS QUSRSYS LIBD QGPL QTEMP");
  EXPECT_EQ(needRefreshLIBL(kServer), 0);
}

TEST_F(LibraryListTest, AnyMarkCountsAsApplied) {
  store(marksApplication(kServer), {{pid(), "SOMETHING ELSE"}});
  EXPECT_EQ(needRefreshLIBL(kServer), 0);
}

// The answer is kept between calls, and follows every change of the store: a mark written or
// the marks removed by another object of the store (a window's save), the process's own refresh.
TEST_F(LibraryListTest, TheAnswerFollowsEveryChangeOfTheStore) {
  EXPECT_EQ(needRefreshLIBL(kServer), 1);
  EXPECT_EQ(needRefreshLIBL(kServer), 1);
  store(marksApplication(kServer), {{pid(), "UPDATED"}});
  EXPECT_EQ(needRefreshLIBL(kServer), 0);
  MERLProfile("Application settings", "KTXCMERL.INI", 0)
      .removeApplication(marksApplication(kServer).c_str());
  EXPECT_EQ(needRefreshLIBL(kServer), 1);
  ASSERT_EQ(refreshLIBL(kServer), 1);
  EXPECT_EQ(needRefreshLIBL(kServer), 0);
  EXPECT_EQ(needRefreshLIBL("OTHER"), 1);
}

// Names that would put text of their own into the command are never sent.
TEST_F(LibraryListTest, StoredNamesThatAreNoHostNamesAreSkipped) {
  store(wantedListApplication(kServer), {{"0", "X) DLTLIB"}, {"1", "LIBB"}, {"2", "9LIB"}});
  EXPECT_EQ(refreshLIBL(kServer), 0);
  EXPECT_EQ(commands(), std::vector<std::string>{"ADDLIBLE LIB(LIBB)"});
  EXPECT_EQ(needRefreshLIBL(kServer), 0);
}

TEST_F(LibraryListTest, SingleCommands) {
  EXPECT_EQ(addLibrary("", kServer), 1);  // signs on, sends nothing
  MERLProfile profile("Application settings", "KTXCMERL.INI", 0);
  EXPECT_EQ(profile.textWithKey(kServer, "COMM"), pid());
  EXPECT_EQ(commands(), std::vector<std::string>{});

  EXPECT_EQ(addLibrary("LIBB", kServer), 1);
  EXPECT_EQ(addLibrary("LIBB", kServer), 0);     // already in the list: CPF2103
  EXPECT_EQ(addLibrary("NOSUCH", kServer), 0);   // CPF2110
  EXPECT_EQ(removeLibrary("LIBB", kServer), 0);  // removed, answered CPC2197
  EXPECT_EQ(removeLibrary("", kServer), 1);
  EXPECT_EQ(addLibrary("LIBA", "NOSUCH"), 0);  // no active entry
  EXPECT_EQ(commands(), (std::vector<std::string>{"ADDLIBLE LIB(LIBB)", "ADDLIBLE LIB(LIBB)",
                                                  "ADDLIBLE LIB(NOSUCH)", "RMVLIBLE LIB(LIBB)"}));
}

// A missing key leaves no gap, so entry i is the i-th name; a long value is cut to its entry.
TEST(LibraryListStore, LoadsBothListsWithoutGaps) {
  store(wantedListApplication("GAPS"),
        {{"0", "LIBA"}, {"2", "LIBC"}, {"3", "ELEVENCHARS"}, {"24", "LAST"}, {"25", "BEYOND"}});
  store(appliedListApplication("GAPS"), {{"1", "OLDB"}});
  LibraryListImage wanted;
  LibraryListImage applied;
  wanted.setName(5, "STALE");
  loadLiblLists("GAPS", wanted, &applied);
  const std::vector<std::string> expected{"LIBA", "LIBC", "ELEVENCHAR", "LAST"};
  for (std::size_t i = 0; i < LibraryListImage::kEntries; ++i) {
    EXPECT_EQ(wanted.name(i), i < expected.size() ? expected[i] : "") << i;
    EXPECT_EQ(applied.name(i), i == 0 ? "OLDB" : "") << i;
  }
  loadLiblLists("NONE", wanted, nullptr);
  EXPECT_EQ(wanted.name(0), "");
}

TEST(LibraryListStore, HostLibraryNames) {
  for (const char* good : {"LIBA", "#LIB", "$A_1", "@", "ABCDEFGHIJ", "mylib"})
    EXPECT_TRUE(isHostLibraryName(good)) << good;
  for (const char* bad : {"", "9LIB", "_LIB", "ABCDEFGHIJK", "X) DLTLIB", "A B", "LIB)", "A*"})
    EXPECT_FALSE(isHostLibraryName(bad)) << bad;
}

}  // namespace
