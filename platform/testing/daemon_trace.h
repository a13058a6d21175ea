#pragma once
// Reading the daemon's trace lines ("... > Function.step: text") in tests.

#include <string>
#include <vector>

namespace merl::testing {

// The texts of the trace lines of `function` among `lines`, in order.
inline std::vector<std::string> traceTexts(const std::vector<std::string>& lines,
                                           const std::string& function) {
  std::vector<std::string> texts;
  for (const auto& line : lines) {
    const auto name = line.find("> " + function + ".");
    const auto colon = line.find(": ", name);
    if (name != std::string::npos && colon != std::string::npos)
      texts.push_back(line.substr(colon + 2));
  }
  return texts;
}

}  // namespace merl::testing
