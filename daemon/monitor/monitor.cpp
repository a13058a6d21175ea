#include "daemon/monitor/monitor.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "daemon/monitor/host_lookup.h"
#include "daemon/monitor/monitor_record.h"
#include "platform/text/blank_words.h"
#include "platform/base/sleeper.h"
#include "registry/active_entry.h"
#include "runtime/host/api/network_exports.h"

namespace {

constexpr std::uint32_t kPassPauseMs = 500;

// Set by SrvFindActiveServer for the pass that runs on this thread.
thread_local bool unresolved = false;

merl::daemon::ConfiguredServers& configured() {
  static merl::daemon::ConfiguredServers servers;
  return servers;
}

std::string tcpIpServers() {
  return configured().tcpIp ? configured().tcpIp() : WVCC_Get_TCP_Server_List();
}

std::string appcPartners() { return configured().appc ? configured().appc() : WVCR_getPluList(); }

// A text field of the shared table, read up to its NUL or its end.
template <std::size_t N>
std::string fieldText(const char (&field)[N]) {
  return std::string(field, ::strnlen(field, N));
}

// The addresses of the configured hosts that have a daemon-served entry after this pass.
using SeenAddresses = std::vector<std::string>;

bool seen(const SeenAddresses& addresses, const std::string& address) {
  return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

// Finds or registers the daemon-served entry of one configured host. A TCP/IP host that the
// name service does not know is left out; an APPC partner (which the name service usually does
// not know) is taken by its name.
void monitorHost(const std::string& name, bool appc, SeenAddresses& addresses) {
  const std::optional<ActTabEntry> entry = SrvFindActiveServer(name);
  if (!appc && unresolved) return;
  if (entry) {
    addresses.push_back(fieldText(entry->xcb.address));
    return;
  }
  std::string server = name;
  std::string protocol = appc ? "*SNA" : "*TCP";
  WVCC_Set_Server_Protocol(server.data(), protocol.data());
  const std::unique_ptr<XCB> record = VDECreateXCB(name.c_str());
  if (!record) return;
  if (appc) record->linkKind1 = 1;
  // The record's alias field has no NUL when the alias fills it.
  const std::string alias = fieldText(record->alias);
  // A refused registration (52: the alias is taken) leaves the table as it was; the next pass
  // tries again.
  SMSDLGregister(alias.c_str(), "600", record.get());
  addresses.push_back(fieldText(record->address));
}

// Removes the daemon-served entries whose address is not among `addresses`. Entries are read by
// index, never through a pointer kept across a removal: a removal moves the later entries up,
// and the entry moved into a freed slot is looked at in the next pass.
void removeVanished(const SeenAddresses& addresses) {
  for (int i = 0; i < merl::kActTabEntries; ++i) {
    std::string vanished;
    const bool any = merl::registry::withActiveTable(
        [&](std::span<ActTabEntry, merl::kActTabEntries> table) {
          const ActTabEntry& entry = table[i];
          if (!merl::actTabEntryInUse(entry) || entry.xcb.daemonConnected == 0) return;
          if (!seen(addresses, fieldText(entry.xcb.address))) vanished = fieldText(entry.xcb.alias);
        },
        merl::registry::Generation::kKept);
    if (!any) return;
    if (!vanished.empty()) VDEExitProc(vanished.c_str());
  }
}

}  // namespace

std::optional<ActTabEntry> SrvFindActiveServer(const std::string& name) {
  unresolved = false;
  const merl::daemon::HostLookup lookup = merl::daemon::lookUpHost(name);
  if (lookup.error == merl::daemon::kHostNotFound) unresolved = true;
  // Looked for as VDECreateXCB records it; a name that resolves to no address finds nothing.
  const bool noAddress = lookup.error == 0 && lookup.address.empty();
  const std::string address = noAddress ? std::string{} : serverLocation(name, lookup);
  if (address.empty()) {
    unresolved = true;
    return std::nullopt;
  }
  std::optional<ActTabEntry> found;
  merl::registry::withActiveTable(
      [&](std::span<ActTabEntry, merl::kActTabEntries> table) {
        for (const ActTabEntry& entry : table) {
          if (merl::actTabEntryInUse(entry) && entry.xcb.daemonConnected != 0 &&
              fieldText(entry.xcb.address) == address) {
            found = entry;
            return;
          }
        }
      },
      merl::registry::Generation::kKept);
  return found;
}

void TcpMonitorServers() {
  SeenAddresses addresses;
  for (const std::string& name : merl::blankSeparatedWords(tcpIpServers()))
    monitorHost(name, false, addresses);
  for (const std::string& name : merl::blankSeparatedWords(appcPartners()))
    monitorHost(name, true, addresses);
  if (!addresses.empty()) removeVanished(addresses);
}

void TcpMonitorThread() {
  for (;;) {
    TcpMonitorServers();
    merl::pause(kPassPauseMs);
  }
}

namespace merl::daemon {

bool hostUnresolved() { return unresolved; }

void setConfiguredServers(ConfiguredServers servers) { configured() = std::move(servers); }

}  // namespace merl::daemon
