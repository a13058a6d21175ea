#pragma once
// Puts a daemon-served server into the active-server table, as the daemon's alias set-up leaves
// it: host CCSID 37, workstation code page 1252, the given host class and, where one is given,
// the location the run-time library reaches its host by.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/active_server_table.h"
#include "registry/ktxccdlg.h"

namespace merl::request::testing {

// The registry's answer to the registration (0 when the server is in the table).
inline int registerDaemonServed(const char* alias, int hostClass = 6,
                                std::string_view address = {}) {
  XCB served{};
  std::memcpy(served.alias, alias, std::min(std::strlen(alias), sizeof served.alias));
  if (!address.empty())
    std::memcpy(served.address, address.data(), std::min(address.size(), sizeof served.address));
  served.daemonConnected = 1;
  served.hostCcsid = 37;
  served.pcCodePage = 1252;
  served.hostClass = static_cast<std::uint8_t>(hostClass);
  return SMSDLGregister(alias, "600", &served);
}

}  // namespace merl::request::testing
