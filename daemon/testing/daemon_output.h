#pragma once
// Captures what the daemon writes to its standard output (trace lines and error reports) for the
// life of the object, with the trace mask given and a fixed thread id.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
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
    // The sink holds what it writes to: a daemon thread may still write through a copy of it
    // after this object has gone.
    setStandardOutput([shared = shared_](std::string_view text) {
      {
        std::lock_guard guard(shared->lock);
        shared->pieces.emplace_back(text);
      }
      shared->written.notify_all();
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
    std::lock_guard guard(shared_->lock);
    return shared_->pieces;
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
    std::unique_lock guard(shared_->lock);
    return shared_->written.wait_for(guard, timeout, [&] {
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
    std::lock_guard guard(shared_->lock);
    shared_->pieces.clear();
  }

 private:
  struct Shared {
    std::mutex lock;  // guards pieces
    std::condition_variable written;
    std::vector<std::string> pieces;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace merl::daemon::testing
