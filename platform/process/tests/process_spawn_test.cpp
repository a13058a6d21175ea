// Splitting command lines and refusing what cannot be started. Starting and reaping real
// programs is tested through the utility library's program start.

#include "platform/process/process_spawn.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/merl_home.h"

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
  for (const auto& c : cases)
    EXPECT_EQ(merl::spawnDetached(c.argv, c.directory), c.expected)
        << (c.argv.empty() ? "(empty)" : c.argv.front());
}

}  // namespace
