#include "daemon/diagnostics/trace.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "daemon/diagnostics/standard_output.h"
#include "daemon/text/host_text.h"

namespace {

constexpr std::size_t kLineSize = 256;  // a line and its terminating zero
constexpr std::size_t kNameSize = 64;   // a name field and its terminating zero
constexpr std::size_t kDumpSize = 512;  // the dump line buffer

std::atomic<int> traceMask{0};
std::atomic<int> traceUpper{0};
std::atomic<int> lineCounter{0};

struct TraceState {
  std::mutex lock;  // guards every member and the order of the lines written
  std::function<unsigned long()> threadId;
  std::string dumpLine;  // the pieces of the dump line being collected
};

TraceState& state() {
  static auto* traceState = new TraceState;  // never destroyed: threads may trace at exit
  return *traceState;
}

char levelLetter(int level) {
  switch (level) {
    case kTraceLevelG:
      return 'G';
    case kTraceLevelF:
      return 'F';
    case kTraceLevelL:
      return 'L';
    case kTraceLevelD:
      return 'D';
    default:
      return 0;
  }
}

// Writes one numbered line. Caller holds state().lock.
void writeLineLocked(int level, const char* function, std::string_view text) {
  const char letter = levelLetter(level);
  if (!letter) return;
  const int number = ++lineCounter;

  char prefix[32];
  std::snprintf(prefix, sizeof prefix, level == kTraceLevelL ? "%04d.%c>   " : "%04d.%c> ", number,
                letter);
  std::string line = prefix;
  if (level != kTraceLevelD) {
    const std::size_t width = level == kTraceLevelL ? 23 : 25;
    std::string name(function ? std::string_view(function).substr(0, kNameSize - 1) : "");
    if (name.size() < width) name.append(width - name.size(), '.');
    line += name;
    line += ": ";
  }
  line += text;
  if (line.size() > kLineSize - 1) line.resize(kLineSize - 1);
  if (traceUpper.load(std::memory_order_relaxed)) ipStrUpper(line.data());

  TraceState& s = state();
  const unsigned long id = s.threadId ? s.threadId() : static_cast<unsigned long>(::gettid());
  char idField[16];
  std::snprintf(idField, sizeof idField, "%08lX ", id);
  merl::daemon::writeStandardOutput(idField + line + "\n");
}

// Adds one piece to the dump line buffer: a buffer that would reach its size is written out
// first; a buffer that starts with a newline is dropped (no blank lines); otherwise a newline
// ends the line, which is written. Caller holds state().lock.
void dumpPieceLocked(std::string_view piece) {
  std::string& buffer = state().dumpLine;
  piece = piece.substr(0, kDumpSize - 1);
  if (!buffer.empty() && buffer.size() + piece.size() >= kDumpSize) {
    writeLineLocked(kTraceLevelD, nullptr, buffer);
    buffer.clear();
  }
  buffer += piece;
  if (buffer.empty()) return;
  if (buffer.front() == '\n') {
    buffer.clear();
    return;
  }
  if (const auto end = buffer.find('\n'); end != std::string::npos) {
    writeLineLocked(kTraceLevelD, nullptr, std::string_view(buffer).substr(0, end));
    buffer.clear();
  }
}

}  // namespace

void ipSetTraceMask(int level) {
  switch (level) {
    case 0:
    case kTraceLevelG:
    case kTraceLevelF:
    case kTraceLevelL:
    case kTraceLevelD:
      traceMask.fetch_or(level);
      break;
    default:
      break;
  }
}

void ipSetTraceUpper(int on) { traceUpper = on; }

bool ipTraceOn(int level) { return (traceMask.load(std::memory_order_relaxed) & level) != 0; }

void ipTrace(int level, const char* function, const char* text) {
  if (!ipTraceOn(level)) return;
  std::lock_guard guard(state().lock);
  writeLineLocked(level, function, text ? text : "");
}

void ipTracef(int level, const char* function, const char* format, ...) {
  if (!ipTraceOn(level)) return;
  char text[kLineSize];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  ipTrace(level, function, text);
}

void ipTraceEntry(const char* function) { ipTrace(kTraceLevelF, function, "Starting."); }

void ipTraceDump(const char* function, const char* title, const unsigned char* data,
                 std::uint16_t length) {
  if (!ipTraceOn(kTraceLevelD)) return;
  if (!data) length = 0;
  std::lock_guard guard(state().lock);

  dumpPieceLocked("\n");
  std::string heading = function ? std::string(function) + ": " : std::string();
  heading += title ? title : "";
  dumpPieceLocked(heading + "\n");

  char piece[32];
  char column[17] = {};
  int k = 0;
  std::snprintf(piece, sizeof piece, "%3X |", 0);
  dumpPieceLocked(piece);
  for (int i = 0; i < length; ++i) {
    if (k == 16) {
      std::snprintf(piece, sizeof piece, "| %16.16s\n", column);
      dumpPieceLocked(piece);
      std::snprintf(piece, sizeof piece, "%3X |", i);
      dumpPieceLocked(piece);
      k = 0;
    } else if (k == 8) {
      dumpPieceLocked("-");
    } else if (k == 4 || k == 12) {
      dumpPieceLocked(" ");
    }
    std::snprintf(piece, sizeof piece, "%02X", data[i]);
    dumpPieceLocked(piece);
    column[k++] = data[i] >= 0x20 && data[i] <= 0x7E ? static_cast<char>(data[i]) : '.';
  }
  if (k > 0) {
    for (; k < 16; ++k) {
      dumpPieceLocked(k == 8 ? "-__" : k == 4 || k == 12 ? " __" : "__");
      column[k] = '_';
    }
    std::snprintf(piece, sizeof piece, "| %16.16s\n", column);
    dumpPieceLocked(piece);
  }
  dumpPieceLocked("\n");
}

namespace merl::daemon {

void setTraceThreadId(std::function<unsigned long()> threadId) {
  std::lock_guard guard(state().lock);
  state().threadId = std::move(threadId);
}

void resetTrace() {
  std::lock_guard guard(state().lock);
  traceMask = 0;
  traceUpper = 0;
  lineCounter = 0;
  state().dumpLine.clear();
}

}  // namespace merl::daemon
