#pragma once
// Where the registry's settings store is: the sub-name of the settings profile that holds the
// application "SERVERS", made once per process from the installation directory.

#include <string>

namespace merl::registry {

inline constexpr char kIniFileName[] = "KTXCMERL.INI";

// Makes the settings path on the first call of the process: the installation directory
// (UtilGetIniDir, at most 270 bytes, empty when it is not set), "/", "KTXCMERL.INI". A failure of
// the store leaves it empty for a later try. Throws nothing.
void ensureSettingsPath();

// The settings path; empty until ensureSettingsPath has made it.
std::string smsSettingsPath();

}  // namespace merl::registry
