// The connection table with connections that only count how they are made and ended.

#include "runtime/host/conversation/connection_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include "platform/testing/wait_until.h"

namespace {

using merl::testing::kWaitBound;

// A connection whose opening waits, as a sign-on waits for the user, until the test lets it go.
struct SlowConnection {
  static inline std::atomic<int> opened{0};
  static inline std::atomic<int> ended{0};
  static inline std::promise<void>* opening = nullptr;  // signalled when an opening starts
  static inline std::shared_future<void> mayOpen;

  explicit SlowConnection(const char*) {
    if (opening) opening->set_value();
    mayOpen.wait();
    ++opened;
  }
  ~SlowConnection() { ++ended; }
  bool lost() const { return false; }
  void closeInherited() {}
};

TEST(ConnectionTable, EndingTheTableDoesNotWaitForAConnectionBeingOpened) {
  std::promise<void> letOpen;
  SlowConnection::mayOpen = letOpen.get_future().share();
  std::promise<void> opening;
  SlowConnection::opening = &opening;

  wvcc::ConnectionTable<SlowConnection> table;
  auto first = std::async(std::launch::async, [&] { return table.connectionFor("FIRST"); });
  ASSERT_EQ(opening.get_future().wait_for(kWaitBound), std::future_status::ready);
  SlowConnection::opening = nullptr;

  // While FIRST is being opened, the table is ended (as the process's exit does) and counted.
  auto ended = std::async(std::launch::async, [&] {
    table.shutdown();
    return table.size();
  });
  // A table that waited for the opening would wait until the test lets it go, after this.
  const bool endedAtOnce = ended.wait_for(kWaitBound) == std::future_status::ready;
  letOpen.set_value();
  EXPECT_TRUE(endedAtOnce) << "the table waited for the opening";
  EXPECT_EQ(ended.get(), 0u);

  // The caller still gets the connection it asked for; it ends when the caller lets it go.
  std::shared_ptr<SlowConnection> connection = first.get();
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(SlowConnection::opened, 1);
  EXPECT_EQ(SlowConnection::ended, 0);
  connection.reset();
  EXPECT_EQ(SlowConnection::ended, 1);

  // A later request opens a new one, which the table keeps and ends once.
  EXPECT_NE(table.connectionFor("FIRST"), nullptr);
  EXPECT_EQ(table.connectionFor("FIRST").get(), table.connectionFor("FIRST").get());
  EXPECT_EQ(table.size(), 1u);
  table.shutdown();
  table.shutdown();
  EXPECT_EQ(SlowConnection::opened, 2);
  EXPECT_EQ(SlowConnection::ended, 2);
}

}  // namespace
