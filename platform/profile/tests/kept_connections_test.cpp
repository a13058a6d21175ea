// A store is opened once per process: later objects of it take the connection kept from the
// earlier ones; a removed store, and a forked child, open their own. No connection crosses a
// fork: the fork waits for those in use to come back, and a child never touches one it could not
// wait for.

#include "platform/profile/kept_connections.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "platform/profile/named_profile.h"
#include "platform/testing/child_process.h"
#include "platform/testing/wait_until.h"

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

// Tells, once armed, that a fork has begun: registered after the store's own fork handler, it
// runs before that one, which then waits for the connections in use.
std::atomic<std::promise<void>*> forkBegun{nullptr};
void tellForkBegun() {
  if (std::promise<void>* begun = forkBegun.exchange(nullptr)) begun->set_value();
}

// A fork while another thread uses the store waits until it has handed its connection back: the
// child finds what that thread wrote once the fork had begun, and writes through a connection of
// its own that the parent then reads.
TEST(KeptConnections, AForkWaitsForAConnectionInUseInAnotherThread) {
  NamedProfile("Kept Busy").setText("k", "before", "App");
  ASSERT_EQ(::pthread_atfork(tellForkBegun, nullptr, nullptr), 0);
  std::promise<void> begun;
  forkBegun = &begun;
  std::promise<void> opened;
  std::thread user([&] {
    NamedProfile store("Kept Busy");
    opened.set_value();
    // A fork that did not wait for this use would make a child that finds the value before.
    begun.get_future().wait();
    store.setText("k", "after", "App");
  });
  opened.get_future().wait();
  merl::testing::ChildProcess child([] {
    NamedProfile own("Kept Busy");
    if (own.textWithKey("k", "App") != "after") return 1;
    own.setText("child", "1", "App");
    return 0;
  });
  user.join();
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(NamedProfile("Kept Busy").textWithKey("child", "App"), "1");
}

// A connection still in use when the fork's wait ends (by another thread, or by the forking
// thread itself) is the parent's: in the child nothing is done with it, no connection to its
// store is opened beside it, and each refusal says why; other stores serve as ever. The parent
// goes on with it.
TEST(KeptConnections, AConnectionStillInUseAtAForkIsLeftToTheParent) {
  merl::kept_connections::testing::setForkWait(std::chrono::milliseconds(100));
  for (const bool otherThread : {true, false}) {
    SCOPED_TRACE(otherThread ? "another thread" : "the forking thread");
    const std::string name = otherThread ? "Kept Held Elsewhere" : "Kept Held Here";
    std::promise<void> opened;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::optional<NamedProfile> own;
    std::thread user;
    if (otherThread) {
      user = std::thread([&] {
        NamedProfile store(name);
        opened.set_value();
        released.wait();
        store.setText("k", "parent", "App");
      });
      opened.get_future().wait();
    } else {
      own.emplace(name);
    }
    merl::testing::ChildProcess child([&] {
      const auto refused = [&](const std::function<void()>& use) {
        try {
          use();
        } catch (const merl::ProfileError& error) {
          return std::string(error.text()).find("forked") != std::string::npos;
        }
        return false;
      };
      if (!refused([&] { NamedProfile again(name); })) return 1;
      if (own && !refused([&] { own->setText("k", "child", "App"); })) return 2;
      if (own && !refused([&] { own->changeStamp(); })) return 3;
      NamedProfile other("Kept Other Store");
      other.setText("k", "child", "App");
      return other.textWithKey("k", "App") == "child" ? 0 : 4;
    });
    EXPECT_EQ(child.wait(), 0);
    if (own) {
      own->setText("k", "parent", "App");
      own.reset();
    } else {
      release.set_value();
      user.join();
    }
    EXPECT_EQ(NamedProfile(name).textWithKey("k", "App"), "parent");
  }
  merl::kept_connections::testing::setForkWait(merl::kept_connections::kForkWait);
}

}  // namespace
