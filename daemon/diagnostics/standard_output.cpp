#include "daemon/diagnostics/standard_output.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace merl::daemon {

namespace {

std::mutex& sinkLock() {
  static auto* lock = new std::mutex;  // never destroyed: threads may still trace at exit
  return *lock;
}

std::shared_ptr<const OutputSink>& currentSink() {
  static auto* sink = new std::shared_ptr<const OutputSink>;
  return *sink;
}

}  // namespace

void writeStandardOutput(std::string_view text) {
  std::shared_ptr<const OutputSink> sink;
  {
    std::lock_guard guard(sinkLock());
    sink = currentSink();
  }
  if (sink) {
    (*sink)(text);
    return;
  }
  // One locked write and a flush per piece: a trace read through a pipe shows each line as it
  // happens, whole.
  ::flockfile(stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  ::funlockfile(stdout);
}

void setStandardOutput(OutputSink sink) {
  std::lock_guard guard(sinkLock());
  currentSink() = sink ? std::make_shared<const OutputSink>(std::move(sink)) : nullptr;
}

}  // namespace merl::daemon
