// A store is opened once per process: later objects of it take the connection kept from the
// earlier ones; a removed store, and a forked child, open their own.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/profile/named_profile.h"
#include "platform/testing/child_process.h"

namespace {

using merl::NamedProfile;

// Counts the database files SQLite opens, by standing in as its default file layer.
class OpenCounter {
 public:
  static int opens() {
    static const bool installed = install();
    (void)installed;
    return opens_.load();
  }

 private:
  static bool install() {
    real_ = sqlite3_vfs_find(nullptr);
    counting_ = *real_;
    counting_.zName = "counting";
    counting_.xOpen = [](sqlite3_vfs*, const char* name, sqlite3_file* file, int flags,
                         int* outFlags) {
      if (flags & SQLITE_OPEN_MAIN_DB) ++opens_;
      return real_->xOpen(real_, name, file, flags, outFlags);
    };
    return sqlite3_vfs_register(&counting_, 1) == SQLITE_OK;
  }
  static inline sqlite3_vfs* real_ = nullptr;
  static inline sqlite3_vfs counting_{};
  static inline std::atomic<int> opens_{0};
};

TEST(KeptConnections, OneOpenServesEveryObjectOfTheStore) {
  const int before = OpenCounter::opens();
  {
    NamedProfile first("Kept Once");
    first.setText("k", "1", "App");
  }
  for (int i = 0; i < 3; ++i) {
    NamedProfile again("kept once");
    EXPECT_EQ(again.textWithKey("k", "App"), std::to_string(i + 1));
    again.setText("k", std::to_string(i + 2), "App");
  }
  EXPECT_EQ(OpenCounter::opens() - before, 1);
}

TEST(KeptConnections, ObjectsAliveTogetherKeepTheirTransactionsApart) {
  NamedProfile writer("Kept Apart");
  NamedProfile reader("Kept Apart");
  writer.writeAll([&] {
    writer.setText("k", "inside", "App");
    EXPECT_FALSE(reader.containsKey("k", "App")) << "seen before the commit";
  });
  EXPECT_EQ(reader.textWithKey("k", "App"), "inside");
}

TEST(KeptConnections, RemovedStoreIsOpenedAfresh) {
  const auto file = NamedProfile::databaseFile("Kept Removed");
  {
    NamedProfile first("Kept Removed");
    first.setText("old", "1", "App");
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
  const int before = OpenCounter::opens();
  {
    NamedProfile second("Kept Removed");
    EXPECT_FALSE(second.containsApplication("App"));
    second.setText("new", "2", "App");
  }
  EXPECT_EQ(OpenCounter::opens() - before, 1);
  // The write reached the file now at the path.
  sqlite3* direct = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &direct, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(direct, "SELECT count(*) FROM entries WHERE name = 'new'", -1,
                               &count, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), 1);
  sqlite3_finalize(count);
  sqlite3_close_v2(direct);
}

TEST(KeptConnections, ForkedChildOpensItsOwn) {
  {
    NamedProfile parent("Kept Forked");
    parent.setText("from parent", "1", "App");
  }
  merl::testing::ChildProcess child([] {
    const int before = OpenCounter::opens();
    NamedProfile own("Kept Forked");
    if (OpenCounter::opens() - before != 1) return 1;
    if (own.textWithKey("from parent", "App") != "1") return 2;
    own.setText("from child", "2", "App");
    return 0;
  });
  EXPECT_EQ(child.wait(), 0);
  NamedProfile parent("Kept Forked");
  EXPECT_EQ(parent.textWithKey("from child", "App"), "2");
}

}  // namespace
