#pragma once
// Captures what the daemon writes to its standard output (trace lines and error reports) for the
// life of the object, with the trace mask given and a fixed thread id.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "daemon/diagnostics/standard_output.h"
#include "daemon/diagnostics/trace.h"

namespace merl::daemon::testing {

class CapturedOutput {
 public:
  explicit CapturedOutput(int traceMask = 0) {
    resetTrace();
    for (int level : {kTraceLevelG, kTraceLevelF, kTraceLevelL, kTraceLevelD})
      ipSetTraceMask(traceMask & level);
    setTraceThreadId([] { return 1ul; });
    setStandardOutput([this](std::string_view text) {
      {
        std::lock_guard guard(lock_);
        pieces_.emplace_back(text);
      }
      written_.notify_all();
    });
  }
  ~CapturedOutput() {
    setStandardOutput(nullptr);
    setTraceThreadId(nullptr);
    resetTrace();
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  std::vector<std::string> pieces() const {
    std::lock_guard guard(lock_);
    return pieces_;
  }
  // The texts of the trace lines of a function, in order ("00000001 NNNN.X> name...: " cut off).
  std::vector<std::string> traceTexts(const std::string& function) const {
    std::vector<std::string> texts;
    for (const auto& piece : pieces()) {
      const auto name = piece.find(function + ".");
      const auto colon = piece.find(": ", name);
      if (piece.rfind("00000001 ", 0) != 0 || name == std::string::npos ||
          colon == std::string::npos)
        continue;
      texts.push_back(piece.substr(colon + 2, piece.size() - colon - 3));
    }
    return texts;
  }
  // Waits until a trace line of the function with the text has been written: false when none
  // came within the time-out.
  bool waitForTrace(const std::string& function, const std::string& text,
                    std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    return written_.wait_for(guard, timeout, [&] {
      guard.unlock();
      const auto texts = traceTexts(function);
      guard.lock();
      return std::find(texts.begin(), texts.end(), text) != texts.end();
    });
  }
  // Every piece that is not a trace line (the error reports).
  std::vector<std::string> reports() const {
    std::vector<std::string> result;
    for (const auto& piece : pieces())
      if (piece.rfind("00000001 ", 0) != 0) result.push_back(piece);
    return result;
  }
  void clear() {
    std::lock_guard guard(lock_);
    pieces_.clear();
  }

 private:
  mutable std::mutex lock_;  // guards pieces_
  mutable std::condition_variable written_;
  std::vector<std::string> pieces_;
};

}  // namespace merl::daemon::testing
