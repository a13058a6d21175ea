#pragma once
// Test helper: a directory of the running test below MERL_HOME, named after a prefix and the
// test, empty when the test starts (a test program that runs several tests in one process gives
// each its own).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/merl_home.h"

namespace merl::testing {

inline std::filesystem::path freshTestDirectory(const std::string& prefix) {
  const std::filesystem::path dir =
      merlHome() / (prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace merl::testing
