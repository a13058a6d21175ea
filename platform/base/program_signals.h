#pragma once
// What every program of the system sets up about signals before anything else.

#include <signal.h>

namespace merl {

// A write beyond the file-size limit (ulimit -f) then fails with EFBIG, which the writer reports
// like a full disk, instead of ending the process with SIGXFSZ and leaving a half-written file.
// Programs started later get the default back (the spawn resets every signal).
inline void ignoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace merl
