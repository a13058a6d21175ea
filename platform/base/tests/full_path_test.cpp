#include "platform/base/full_path.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <filesystem>
#include <string>

namespace {

TEST(FullPath, RelativeNamesStandUnderTheCurrentDirectoryAndDotsFold) {
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(merl::fullPath("a/./b/../c.txt"), cwd + "/a/c.txt");
  EXPECT_EQ(merl::fullPath("/x//y/../z"), "/x/z");
  EXPECT_EQ(merl::fullPath("/x/dir/"), "/x/dir/");
}

TEST(FullPath, EmptyAndOverlongNamesHaveNone) {
  EXPECT_FALSE(merl::fullPath(""));
  EXPECT_TRUE(merl::fullPath("/" + std::string(PATH_MAX - 1, 'a')));
  EXPECT_FALSE(merl::fullPath("/" + std::string(PATH_MAX, 'a')));
}

}  // namespace
