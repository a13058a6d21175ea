#pragma once
// The settings behind UtilGetEnv, without its buffer: for callers inside the library that need
// a value of any length.

#include <optional>
#include <string>

namespace merl::utility {

// The setting as stored in "Environment" of the root profile, else the process environment
// variable when it is set and not empty; untidied. MERLINIDIR set nowhere is the data directory
// beside this library (merl::dataDirBeside): DIR/share/merl of an install; MERLTMPDIR set
// nowhere, or to a value that tidies to nothing, is $MERL_HOME/tmp, made when missing.
std::optional<std::string> rawSetting(const char* name);

// Up to the first zero byte, with one trailing ";" and then one trailing "\" or "/" removed.
std::string tidySetting(std::string value);

// rawSetting, tidied.
std::optional<std::string> environmentSetting(const char* name);

}  // namespace merl::utility
