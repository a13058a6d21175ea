#pragma once
// Tells a running process from a later one that was given the same process id: the boot the
// process runs in and the time it started within that boot.

#include <sys/types.h>

#include <optional>
#include <string>

namespace merl {

// The start of the process `pid`: the boot's id, "/" and the process's start in clock ticks
// since the boot; no other process of any boot has the same pid and start. Nothing when there
// is no such process or its start cannot be read (the proc file system hides it).
std::optional<std::string> processStart(pid_t pid);

}  // namespace merl
