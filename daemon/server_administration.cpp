#include "daemon/server_administration.h"

#include <utility>

namespace merl::daemon {

namespace {

constexpr std::int16_t kNoSuchEntry = -9;
constexpr std::uint16_t kNotActive = 21;

ServerAdministration& bound() {
  static auto* calls = new ServerAdministration;  // never destroyed: read until the process ends
  return *calls;
}

}  // namespace

void setServerAdministration(ServerAdministration calls) { bound() = std::move(calls); }

std::int16_t registryShutdown(const char* name, std::uint16_t mode) {
  return bound().registryShutdown ? bound().registryShutdown(name, mode) : kNoSuchEntry;
}

std::uint16_t connectionShutdown(const char* name, std::uint32_t mode) {
  if (bound().connectionShutdown) return bound().connectionShutdown(name, mode);
  return name ? kNotActive : 0;
}

void libraryList(const char* server, ui::Window* owner) {
  if (bound().libraryList) bound().libraryList(server, owner);
}

}  // namespace merl::daemon
