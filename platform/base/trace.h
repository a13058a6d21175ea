#pragma once
// The trace: diagnostic entries of the libraries, off unless asked for.
//
// When the environment variable MERL_TRACE names a file, each entry is appended to it as one
// line (one write, so entries of threads and processes that trace at once never mix). Unset or
// empty, entries go nowhere. The variable is read at every entry.

#include <string_view>

namespace merl {

// Writes one entry; a failure to write is dropped (tracing never disturbs the caller).
void traceEntry(std::string_view entry);

}  // namespace merl
