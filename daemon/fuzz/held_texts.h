#pragma once
// The daemon loads its texts for each message it reports and lets go of them again. A fuzzer holds
// them for its whole run, so that their coverage counters never go away under it (libFuzzer reads
// them after every input and would fault on a library that was unloaded).

#include <cstdlib>

#include "platform/resource/resource_library.h"

namespace merl::daemon::fuzzing {

inline void holdDaemonTexts() {
  static const auto* texts = new merl::ResourceLibrary("KTXCTCPD");
  if (!texts->usable()) std::abort();
}

}  // namespace merl::daemon::fuzzing
