#include "daemon/monitor/monitor_record.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "daemon/monitor/host_lookup.h"
#include "platform/text/ascii_case.h"
#include "registry/ktxccdlg.h"
#include "runtime/host/api/conversion_exports.h"

namespace {

constexpr std::size_t kAliasBuffer = 9;
constexpr std::uint8_t kDaemonServedClass = 6;

bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "OS600" and the first letter under which no server is active; Z when all are.
std::string freeOs600Alias() {
  std::string alias = "OS600A";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    alias.back() = letter;
    if (SMSDLGactive(alias.c_str()) == nullptr) return alias;
  }
  return alias;
}

std::string aliasFor(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (name.size() <= kAliasBuffer) {
    // An empty first part counts as all digits: the name holds no name before its dot.
    if (dot == std::string_view::npos || !allDigits(name.substr(0, dot))) return std::string(name);
  }
  if (dot != std::string_view::npos && dot >= 1 && dot <= kAliasBuffer - 1 &&
      !allDigits(name.substr(0, dot)))
    return std::string(name.substr(0, dot));
  return freeOs600Alias();
}

// Whether the registry takes the alias for a host of type "600": its first 8 characters pass
// the registry's name check and are none of the names it keeps for itself.
bool registrable(std::string alias) {
  alias.resize(std::min(alias.size(), sizeof(XCB::alias)));
  const std::string upper = merl::upperCased(alias);
  return SMSDLGvalidName(alias.data(), 0) != 0 && upper != "LOCAL" && !upper.starts_with("REMOTE");
}

template <std::size_t N>
void putField(char (&field)[N], std::string_view text) {
  std::memcpy(field, text.data(), std::min(text.size(), N));
}

}  // namespace

std::string serverLocation(const std::string& name, const merl::daemon::HostLookup& lookup) {
  std::string location =
      name.size() > sizeof(XCB::address) && lookup.error == 0 && !lookup.address.empty()
          ? lookup.address
          : name;
  location.resize(std::min(location.size(), sizeof(XCB::address)));
  return location;
}

void TcpMakeAliasName(char* alias, const char* name) {
  const std::string made = aliasFor(name);
  std::memset(alias, 0, kAliasBuffer);
  std::memcpy(alias, made.data(), std::min(made.size(), kAliasBuffer));
}

std::unique_ptr<XCB> VDECreateXCB(const char* name) {
  const std::string address = serverLocation(name, merl::daemon::lookUpHost(name));

  char made[kAliasBuffer];
  TcpMakeAliasName(made, name);
  std::string alias(made, ::strnlen(made, kAliasBuffer));
  // An alias the registry never accepts ('-', '_', '.', a reserved name) would be refused on
  // every pass.
  if (!registrable(alias)) alias = freeOs600Alias();

  std::unique_ptr<XCB> record(new (std::nothrow) XCB{});
  if (!record) return nullptr;
  U2 ccsid = 0;
  WVCR_Get_Workstation_Ccsid(&ccsid);
  record->pcCodePage = ccsid;
  record->daemonConnected = 1;
  record->hostClass = kDaemonServedClass;
  putField(record->alias, alias);
  putField(record->address, address);
  return record;
}
