#pragma once
// Points the trace (MERL_TRACE) at a fresh file for the life of the object and reads it back
// (tests only).

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/testing/scoped_env.h"

namespace merl::testing {

class TraceFile {
 public:
  explicit TraceFile(const char* name = "trace.txt")
      : path_(merlHome() / name), env_("MERL_TRACE", path_.c_str()) {
    std::filesystem::remove(path_);
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }

  // The entries that begin with the text.
  std::vector<std::string> startingWith(const std::string& text) const {
    std::vector<std::string> result;
    for (const std::string& line : lines())
      if (line.starts_with(text)) result.push_back(line);
    return result;
  }

 private:
  std::filesystem::path path_;
  ScopedEnv env_;
};

}  // namespace merl::testing
