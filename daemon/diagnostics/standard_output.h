#pragma once
// Where the daemon's trace lines and error reports go: the process's standard output, or a sink
// that a test installs. Each call writes one piece (a whole line or a whole report) at once, so
// pieces of different threads never mix.

#include <functional>
#include <string_view>

namespace merl::daemon {

using OutputSink = std::function<void(std::string_view text)>;

// Writes the text to the current sink. Thread-safe.
void writeStandardOutput(std::string_view text);

// Installs a sink for all later writes; null restores standard output.
void setStandardOutput(OutputSink sink);

}  // namespace merl::daemon
