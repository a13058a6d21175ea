#include "daemon/window/server_administration.h"

#include <utility>

#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"

namespace merl::daemon {

namespace {

ServerAdministration& bound() {
  static auto* calls = new ServerAdministration;  // never destroyed: read until the process ends
  return *calls;
}

}  // namespace

void setServerAdministration(ServerAdministration calls) { bound() = std::move(calls); }

std::int16_t registryShutdown(const char* name, std::uint16_t mode) {
  return bound().registryShutdown ? bound().registryShutdown(name, mode)
                                   : SMSDLGshutdown(name, mode);
}

std::uint16_t connectionShutdown(const char* name, std::uint32_t mode) {
  return bound().connectionShutdown ? bound().connectionShutdown(name, mode)
                                     : AdeShutdown(name, mode);
}

void libraryList(const char* server, ui::Window* owner) {
  if (bound().libraryList)
    bound().libraryList(server, owner);
  else
    VDELibl(server, owner);
}

}  // namespace merl::daemon
