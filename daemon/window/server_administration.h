#pragma once
// The server-administration calls that the daemon makes at its stop and from its tray menu:
// SMSDLGshutdown of the server registry, AdeShutdown and VDELibl of the request library. They
// are reached through these bindings, which tests may fill with stand-ins; unbound, they are the
// libraries' own calls.
//
// Bindings are set before the daemon's window exists and read on its thread.

#include <cstdint>
#include <functional>

#include "platform/ui/window.h"

namespace merl::daemon {

struct ServerAdministration {
  // SMSDLGshutdown(name, mode): the registry's shutdown of a server through its channel.
  std::function<std::int16_t(const char* name, std::uint16_t mode)> registryShutdown;
  // AdeShutdown(name or null, mode): ends the host connections of one or every active server.
  std::function<std::uint16_t(const char* name, std::uint32_t mode)> connectionShutdown;
  // VDELibl(server or null, owner or null): the library-list window.
  std::function<void(const char* server, ui::Window* owner)> libraryList;
};

void setServerAdministration(ServerAdministration calls);

std::int16_t registryShutdown(const char* name, std::uint16_t mode);
std::uint16_t connectionShutdown(const char* name, std::uint32_t mode);
void libraryList(const char* server, ui::Window* owner);

}  // namespace merl::daemon
