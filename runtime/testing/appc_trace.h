#pragma once
// Test helper: the calls of the APPC library stand-in, in order ("CvccInitConv 0", ...), from
// when the object was made until it goes.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/base/merl_home.h"
#include "outside/gwqcvcc9/gwqcvcc9.h"
#include "runtime/testing/text_files.h"

namespace wvcc::testing {

// The number of times `word` occurs in `text`.
inline int occurrences(const std::string& text, const std::string& word) {
  int n = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

class AppcTrace {
 public:
  AppcTrace() : file_(merl::merlHome() / "appc-trace.txt") {
    std::filesystem::remove(file_);
    setenv(GWQCVCC_TRACE_VARIABLE, file_.c_str(), 1);
  }
  ~AppcTrace() { unsetenv(GWQCVCC_TRACE_VARIABLE); }
  AppcTrace(const AppcTrace&) = delete;
  AppcTrace& operator=(const AppcTrace&) = delete;

  // How often the library's entry point `call` was called.
  int count(const std::string& call) const { return occurrences(text(), call + " "); }
  std::string text() const { return textFileContent(file_); }

 private:
  std::filesystem::path file_;
};

}  // namespace wvcc::testing
