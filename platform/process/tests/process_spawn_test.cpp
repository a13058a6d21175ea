// Splitting command lines, refusing what cannot be started, and the end notice of a watched
// program. Starting and reaping real programs is otherwise tested through the utility library's
// program start.

#include "platform/process/process_spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/testing/wait_until.h"

namespace {

using Strings = std::vector<std::string>;

TEST(SplitCommandLine, WordsAndQuotes) {
  const std::vector<std::pair<std::string, Strings>> cases = {
      {"MERLSRV LIBL ", {"MERLSRV", "LIBL"}},
      {"  a\tb  ", {"a", "b"}},
      {"\"/opt/my dir/prog\" \"\" x", {"/opt/my dir/prog", "", "x"}},
      {"a\"b c\"d", {"ab cd"}},
      {"", {}},
      {" ", {}},
  };
  for (const auto& [line, words] : cases) EXPECT_EQ(merl::splitCommandLine(line), words) << line;
}

TEST(SpawnDetached, WhatCannotStartIsRefusedWithItsErrno) {
  const struct {
    Strings argv;
    std::optional<std::filesystem::path> directory;
    int expected;
  } cases[] = {
      {{}, std::nullopt, EINVAL},
      {{""}, std::nullopt, EINVAL},
      {{"merl-no-such-program"}, std::nullopt, ENOENT},
      {{"/nonexistent/program"}, std::nullopt, ENOENT},
      {{"true"}, merl::merlHome() / "no-such-directory", ENOENT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(merl::spawnDetached(c.argv, c.directory), c.expected)
        << (c.argv.empty() ? "(empty)" : c.argv.front());
    int ended = 0;
    EXPECT_EQ(merl::spawnWatched(c.argv, c.directory, &ended), c.expected);
    EXPECT_EQ(ended, -1);
  }
}

TEST(SpawnWatched, TheNoticeComesWhenTheProgramHasEndedAndNotBefore) {
  // cat waits on the pipe until a writer has come and gone: the program's end is in our hands.
  const std::string fifo = (merl::merlHome() / "watched.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int ended = -1;
  ASSERT_EQ(merl::spawnWatched({"cat", fifo}, std::nullopt, &ended), 0);
  pollfd notice{ended, POLLIN, 0};
  EXPECT_EQ(::poll(&notice, 1, 0), 0);
  ::close(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));  // waits for cat to open it
  ASSERT_EQ(::poll(&notice, 1, 20000), 1);
  const std::optional<int> status = merl::endStatus(ended);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  char byte = 0;
  EXPECT_EQ(::read(ended, &byte, 1), 0);
  ::close(ended);
}

// The threads of this process.
std::size_t threadCount() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                    std::filesystem::directory_iterator()));
}

// A watcher that has let go of the notice before the program ended is not hurt when the program
// ends: the notice of its end finds no reader, and this process gets no SIGPIPE.
TEST(SpawnWatched, ANoticeThatNobodyReadsAnyMoreHurtsNobody) {
  const std::string fifo = (merl::merlHome() / "unwatched.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::size_t threads = threadCount();
  int ended = -1;
  ASSERT_EQ(merl::spawnWatched({"cat", fifo}, std::nullopt, &ended), 0);
  ::close(ended);
  ::close(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));  // cat ends
  // The thread that reaps cat gives notice of its end and goes.
  EXPECT_TRUE(merl::testing::waitUntil([&] { return threadCount() == threads; },
                                       merl::testing::kWaitBound));
}

// The notice tells how the program ended: its exit status, or the signal that ended it.
TEST(SpawnWatched, TheNoticeHoldsTheWaitStatus) {
  const struct {
    const char* script;
    bool exited;
    int value;
  } cases[] = {{"exit 0", true, 0}, {"exit 255", true, 255}, {"kill -TERM $$", false, SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    int ended = -1;
    ASSERT_EQ(merl::spawnWatched({"sh", "-c", c.script}, std::nullopt, &ended), 0);
    const std::optional<int> status = merl::endStatus(ended);
    ::close(ended);
    ASSERT_TRUE(status);
    if (c.exited) {
      ASSERT_TRUE(WIFEXITED(*status));
      EXPECT_EQ(WEXITSTATUS(*status), c.value);
    } else {
      ASSERT_TRUE(WIFSIGNALED(*status));
      EXPECT_EQ(WTERMSIG(*status), c.value);
    }
  }
}

}  // namespace
