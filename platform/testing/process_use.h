#pragma once
// Test helper: what a running process of this machine uses, read from /proc: its open
// descriptors and the processor time it has spent, for tests that bound them.

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace merl::testing {

// The number of descriptors the process `pid` has open; 0 when it cannot be read.
inline std::size_t openDescriptors(pid_t pid) {
  std::error_code ec;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", ec), end;
       !ec && entry != end; entry.increment(ec))
    ++count;
  return count;
}

// The processor time (user and system, all its threads) that the process `pid` has spent; 0 when
// it cannot be read.
inline std::chrono::milliseconds processorTime(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The fields after the command's name, which stands in parentheses and may hold anything, from
  // the state (field 3) on: utime and stime are fields 14 and 15, in clock ticks.
  const std::size_t name = text.rfind(')');
  if (name == std::string::npos) return std::chrono::milliseconds(0);
  std::istringstream fields(text.substr(name + 1));
  std::string field;
  long long user = 0, system = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) user = std::stoll(field);
    if (number == 15) system = std::stoll(field);
  }
  return std::chrono::milliseconds((user + system) * 1000 / ::sysconf(_SC_CLK_TCK));
}

}  // namespace merl::testing
