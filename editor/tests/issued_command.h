#pragma once
// Test helper: the start of an editor transcript's line for one command that was issued, its
// command and its parameter, as tests compare them.

#include <string>

#include "platform/KTXWMN40/transcript.h"

namespace merl::extension::testing {

inline std::string issued(const std::string& command, const std::string& parameter) {
  return "{\"command\":" + editor::jsonString(command) +
         ",\"parameter\":" + editor::jsonString(parameter);
}

}  // namespace merl::extension::testing
