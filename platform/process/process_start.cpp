// The start of a process, read from the proc file system.

#include "platform/process/process_start.h"

#include <fstream>
#include <sstream>

namespace merl {

namespace {

// The start time is the 22nd field of the process's stat line; the second, its command name in
// parentheses, may hold blanks and parentheses itself, so the count starts after its last ")".
constexpr int kFieldsAfterNameBeforeStart = 19;

std::string firstLine(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

std::optional<std::string> processStart(pid_t pid) {
  const std::string boot = firstLine("/proc/sys/kernel/random/boot_id");
  const std::string stat = firstLine("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name = stat.rfind(')');
  if (boot.empty() || name == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(name + 1));
  std::string field;
  for (int i = 0; i <= kFieldsAfterNameBeforeStart; ++i)
    if (!(fields >> field)) return std::nullopt;
  return boot + "/" + field;
}

}  // namespace merl
