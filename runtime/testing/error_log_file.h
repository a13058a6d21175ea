#pragma once
// Test helper: the lines of this test process's run-time error log.

#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/holds_in_order.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"
#include "runtime/host/frame/message_text.h"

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

// The number of log lines that hold every piece, in this order (a message id and its inserts).
inline int errorLogCountWith(const std::vector<std::string>& pieces) {
  int count = 0;
  for (const auto& line : errorLogLines()) count += merl::testing::holdsInOrder(line, pieces);
  return count;
}

// Stands for an insert whose text a test does not know (a system error's text).
inline constexpr const char* kAnyInsert = "\x1f";

// The number of log lines that hold message `number` of the run-time's message file with these
// inserts (null: none; kAnyInsert: any text).
inline int messageLogCount(unsigned long number, const char* insert1 = nullptr,
                           const char* insert2 = nullptr, const char* insert3 = nullptr) {
  const std::string text = messageText(number, insert1, insert2, insert3);
  std::vector<std::string> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t any = text.find(kAnyInsert, start);
    pieces.push_back(text.substr(start, any == std::string::npos ? any : any - start));
    if (any == std::string::npos) break;
    start = any + 1;
  }
  return errorLogCountWith(pieces);
}

}  // namespace wvcc::testing
