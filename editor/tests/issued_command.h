#pragma once
// Test helper: the start of an editor transcript's line for one command that was issued, its
// command and its parameter, as tests compare them.

#include <string>
#include <vector>

#include "outside/KTXWMN40/transcript.h"

namespace merl::extension::testing {

inline std::string issued(const std::string& command, const std::string& parameter) {
  return "{\"command\":" + editor::jsonString(command) +
         ",\"parameter\":" + editor::jsonString(parameter);
}

// The parameters of the lines of `lines` that issued `command`, their quotes and backslashes
// unescaped.
inline std::vector<std::string> parametersOf(const std::vector<std::string>& lines,
                                             const std::string& command) {
  const std::string start = issued(command, "");
  const std::string prefix = start.substr(0, start.size() - 1);
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.starts_with(prefix)) {
      std::string parameter;
      for (std::size_t i = prefix.size(); i + 1 < line.size(); ++i)
        parameter += line[i] == '\\' ? line[++i] : line[i];
      found.push_back(parameter);
    }
  return found;
}

}  // namespace merl::extension::testing
