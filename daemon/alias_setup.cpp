#include "daemon/alias_setup.h"

#include <cstring>
#include <string>

#include "daemon/log_line.h"
#include "registry/ktxccdlg.h"

namespace {

constexpr int kNotServed = 133;
constexpr int kSetupFailed = 5;

std::function<int(const char*)>& boundSetup() {
  static std::function<int(const char*)> setup;
  return setup;
}

}  // namespace

int SrvAliasSetup(const char* alias) {
  if (const auto& setup = boundSetup()) return setup(alias);
  ActTabEntry* entry = alias ? SMSDLGactive(alias) : nullptr;
  if (!entry || entry->xcb.daemonConnected == 0 || std::strcmp(alias, "LOCAL") == 0 ||
      std::string(alias).find_first_not_of(' ') == std::string::npos)
    return kNotServed;
  if (entry->xcb.hostCcsid != 0) return 0;
  merl::daemon::logLine(std::string("SrvAliasSetup:no host set-up for server ") + alias);
  return SrvMarkAliasFailed(entry, kSetupFailed);
}

int SrvMarkAliasFailed(ActTabEntry* entry, int state) {
  entry->xcb.setupState = static_cast<std::uint32_t>(state);
  entry->xcb.hostCcsid = 0;
  return state;
}

namespace merl::daemon {

void setAliasSetup(std::function<int(const char*)> setup) { boundSetup() = std::move(setup); }

}  // namespace merl::daemon
