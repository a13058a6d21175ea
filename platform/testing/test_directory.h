#pragma once
// Test helper: a directory of the running test below MERL_HOME, named after a prefix and the
// test, empty when the test starts (a test program that runs several tests in one process gives
// each its own), and the bytes of the files a test writes and reads there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the file's bytes by `content`.
inline void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace merl::testing
