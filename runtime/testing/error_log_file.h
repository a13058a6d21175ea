#pragma once
// Test helper: the lines of this test process's run-time error log.

#include <fstream>
#include <string>
#include <vector>

#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"

namespace wvcc::testing {

inline std::vector<std::string> errorLogLines() {
  std::vector<std::string> lines;
  std::ifstream in(DdmGlobal::errorLog()->logFilePath());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The number of log lines that contain `text`.
inline int errorLogCount(const std::string& text) {
  int count = 0;
  for (const auto& line : errorLogLines()) count += line.find(text) != std::string::npos;
  return count;
}

}  // namespace wvcc::testing
