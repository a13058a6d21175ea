// The start of a process: the same process gives the same start each time, another running
// process one of the same boot, and an ended one none.

#include "platform/process/process_start.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace {

TEST(ProcessStart, IsTheSameForOneProcessAndNoneForAnEndedOne) {
  const std::optional<std::string> own = merl::processStart(::getpid());
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(merl::processStart(::getpid()), own);

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Waits for the parent to have looked, then ends.
    ::close(ready[1]);
    char byte;
    [[maybe_unused]] const ssize_t got = ::read(ready[0], &byte, 1);
    ::_exit(0);
  }
  ::close(ready[0]);
  const std::optional<std::string> other = merl::processStart(child);
  ::close(ready[1]);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->substr(0, other->find('/')), own->substr(0, own->find('/')));
  EXPECT_EQ(merl::processStart(child), std::nullopt);
}

}  // namespace
