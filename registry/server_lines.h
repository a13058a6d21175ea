#pragma once
// The lines of the server dialog's list: a server name padded with blanks to 12 characters, then
// the shared text of its kind (1003 active; configured: 1002, the host type of configured
// servers, for a definition that marks a ZR/600 host, else 1001). The first line is the
// workstation's.

#include <string>

#include "registry/shared_texts.h"

namespace merl::registry {

inline constexpr std::size_t kLineNameWidth = 12;
inline constexpr std::size_t kLineNameLength = 8;

// The name padded with blanks to the width of the name column.
inline std::string paddedName(const std::string& name) {
  std::string padded = name;
  if (padded.size() < kLineNameWidth) padded.resize(kLineNameWidth, ' ');
  return padded;
}

inline std::string serverLine(const std::string& name, const std::string& kindText) {
  return paddedName(name) + kindText;
}

// The line of a configured server, which says what its definition holds.
inline std::string configuredServerLine(const std::string& name, bool zrHost) {
  return serverLine(
      name, sharedText(zrHost ? kTextConfiguredHostType : kTextConfigured).value_or(std::string()));
}

// The first 8 characters of a text less its trailing blanks: the name of a line, and the name
// typed into the server box.
inline std::string lineName(const std::string& text) {
  std::string name = text.substr(0, kLineNameLength);
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// Whether a line is a configured server's: it holds text 1002 or text 1001.
inline bool configuredLine(const std::string& line, const std::string& configuredHostType,
                           const std::string& configured) {
  return (!configuredHostType.empty() && line.find(configuredHostType) != std::string::npos) ||
         (!configured.empty() && line.find(configured) != std::string::npos);
}

}  // namespace merl::registry
