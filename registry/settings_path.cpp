#include "registry/settings_path.h"

#include <mutex>

#include "utility/environment/util_env.h"

namespace merl::registry {

namespace {

std::mutex pathLock;
std::string settingsPath;  // guarded by pathLock

constexpr unsigned short kIniDirRoom = 270;

}  // namespace

void ensureSettingsPath() {
  std::lock_guard lock(pathLock);
  if (!settingsPath.empty()) return;
  char directory[kIniDirRoom + 2] = {};
  try {
    // A missing setting leaves the directory empty; the store's sub-name is opaque either way.
    UtilGetIniDir(directory, kIniDirRoom);
  } catch (...) {
    return;
  }
  settingsPath = std::string(directory) + "/" + kIniFileName;
}

std::string smsSettingsPath() {
  std::lock_guard lock(pathLock);
  return settingsPath;
}

}  // namespace merl::registry
