#pragma once
// The daemon's log lines: failures of the user messages, the alias set-up and the workers that
// no user sees at once go to the run-time library's error log as string 2125 of the daemon's
// resources with every "%1" replaced by a detail, or the detail alone when that string is empty
// or missing (the daemon's texts have none). Any thread may write one.

#include <string>

namespace merl::daemon {

void logLine(const std::string& detail);

}  // namespace merl::daemon
