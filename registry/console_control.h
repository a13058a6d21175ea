#pragma once
// The registry's exit handler for the console control signals.

namespace merl::registry {

// Makes SIGINT, SIGTERM and SIGHUP run ExitProc on a helper thread of this process and then take
// the effect they had before (for the default: end the process). A signal that is ignored stays
// ignored. Done once per process (again in a forked child); later calls only report. True when
// the handler is in place.
bool installExitHandler();

}  // namespace merl::registry
