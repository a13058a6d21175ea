// Server administration: host types, server lists and information, busy tests, address mapping
// and shutdown.

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "common/request_protocol.h"
#include "platform/text/ascii_case.h"
#include "platform/ktxcglob/shared_data.h"
#include "registry/ktxccdlg.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/admin/active_servers.h"
#include "request/streams/transport/session.h"

namespace {

using namespace merl::request;

constexpr std::uint16_t kWorkstationHasNoAddress = 7;
constexpr std::uint16_t kCannotShutDown = 128;
constexpr std::uint16_t kNoName = 129;
constexpr std::uint16_t kNameTooLong = 130;
constexpr std::uint16_t kBadArgument = 133;
constexpr std::uint16_t kArrayTooSmall = 388;
constexpr int kProbeFailed = -300;

constexpr std::uint32_t kAliasDaemonServed = 0x10;
constexpr std::uint32_t kZrHostsOnly = 0x100;
constexpr std::uint32_t kAliasHostTypes = 0x80000000;
constexpr std::uint32_t kSingleServer = 0x80;
constexpr std::uint32_t kShutdownNow = 0x01;
constexpr std::uint32_t kShutdownUnlessKept = 0x02;
constexpr std::uint32_t kMapNameToAddress = 0x80;
constexpr std::uint32_t kMapAddressToName = 0x40;
constexpr std::size_t kLineField = 8;
constexpr std::uint16_t kShutdownCodeLimit = 32756;  // above: a negative code read as unsigned

bool zrHostType(const ActTabEntry& entry) {
  return fieldText(entry.hostType).find("600") != std::string_view::npos;
}

bool remoteName(std::string_view name) { return name.starts_with("REMOTE"); }

// The first `limit` characters of `text`, blank-padded to `limit`.
void appendPadded(std::string& out, std::string_view text) {
  text = text.substr(0, kLineField);
  out.append(text);
  out.append(kLineField - text.size(), ' ');
}

// The host type of an active server and its name as registered.
struct HostType {
  std::uint16_t rc = kAdeOk;
  std::string type;
  std::string registered;
};

HostType hostTypeOf(const char* server) {
  if (workstationServer(server)) return {kAdeOk, "LOCAL", "LOCAL"};
  auto lookUp = [server](HostType& found) {
    merl::KtxcglobLock lock;
    const ActTabEntry* entry = lock.held() ? SMSDLGactive(server) : nullptr;
    if (entry == nullptr) return false;
    const std::string_view type = fieldText(entry->hostType);
    found.type = std::string(type.substr(0, std::min(type.find(' '), merl::kServerNameMax)));
    found.registered = std::string(fieldText(entry->name).substr(0, merl::kServerNameMax));
    return true;
  };
  HostType found;
  if (lookUp(found)) return found;
  IpcChannel* channel = nullptr;
  found.rc = AdeAcquireSession(server, 0, &channel);
  if (found.rc != kAdeOk) return found;
  // Acquired because the server became active meanwhile: give the session back at once.
  if (channel != nullptr) {
    IpcClose(channel);
  } else {
    releaseDaemonSessionOf(server);
  }
  if (!lookUp(found)) found.rc = kAdeNotActive;
  return found;
}

// Copies `text` and a NUL into a field of N bytes, cut to leave room for the NUL.
template <std::size_t N>
void putText(char (&field)[N], std::string_view text) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

ServerInfoRecord workstationRecord() {
  ServerInfoRecord record{};
  record.active = 1;
  record.keepActive = 1;
  putText(record.name, "LOCAL");
  putText(record.hostType, "LOCAL");
  return record;
}

ServerInfoRecord entryRecord(const ActTabEntry& entry) {
  ServerInfoRecord record{};
  const std::string_view type = fieldText(entry.hostType);
  record.appc = type.find("TKS_APPC") != std::string_view::npos ? 1 : 0;
  record.active = 1;
  record.keepActive = static_cast<std::uint8_t>(entry.xcb.keepActive);
  putText(record.name, fieldText(entry.name));
  putText(record.hostType, type);
  const std::string_view serial = fieldText(entry.xcb.hostSerial);
  std::memcpy(record.hostSerial, serial.data(), serial.size());
  std::memcpy(record.address, entry.xcb.address, sizeof record.address);
  return record;
}

// One shutdown of an entry found by name: with mode bit 1 only an entry not kept active.
std::uint16_t shutDownEntry(const ActTabEntry& entry, std::uint32_t mode, std::uint16_t current) {
  const std::string name(fieldText(entry.name));
  if (mode & kShutdownUnlessKept) {
    if (entry.xcb.keepActive != 0) return current;
    return static_cast<std::uint16_t>(SMSDLGshutdown(name.c_str(), 1));
  }
  return static_cast<std::uint16_t>(SMSDLGshutdown(name.c_str(), (mode & kShutdownNow) ? 1 : 0));
}

}  // namespace

uint16_t AdeHostType(const char* server, char* out) {
  return runExport("AdeHostType", 65236, 65236, [&]() -> std::uint16_t {
    const HostType found = hostTypeOf(server);
    if (found.rc == kAdeOk && out != nullptr) {
      std::memcpy(out, found.type.c_str(), found.type.size() + 1);
    }
    return found.rc;
  });
}

uint16_t VDEHostType(const char* server, char* out) {
  return runExport("VDEHostType", 65236, 65236, [&]() -> std::uint16_t {
    VDEInit(server, 0);
    return AdeHostType(server, out);
  });
}

uint16_t AdeAlias(const char* server, uint32_t flags, char* out) {
  return runExport("AdeAlias", 0, 0, [&]() -> std::uint16_t {
    std::string wanted = normalisedServerName(server);
    if (wanted.find(' ') == std::string::npos && server != nullptr) {
      const std::string_view given(server);
      if (const std::size_t pjm = given.find("/PJM"); pjm != std::string_view::npos)
        wanted = merl::upperCased(std::string(given.substr(0, pjm)));
    }
    const bool hostTypes = (flags & kAliasHostTypes) != 0;
    std::string list;
    std::uint16_t lines = 0;
    auto addLine = [&](std::string_view name, std::string_view type) {
      appendPadded(list, name);
      if (hostTypes) {
        list.push_back(' ');
        appendPadded(list, type);
      }
      list.push_back('\0');
      ++lines;
    };
    if ((wanted.empty() || wanted == "LOCAL") && !(flags & kZrHostsOnly)) addLine("LOCAL", "LOCAL");
    for (const ActTabEntry& entry : activeServers().entries) {
      const std::string_view name = fieldText(entry.name);
      if (remoteName(name)) continue;
      if (!wanted.empty() && name != wanted) continue;
      if ((flags & kZrHostsOnly) && !zrHostType(entry)) continue;
      if (entry.xcb.daemonConnected != 0 && !(flags & kAliasDaemonServed)) continue;
      addLine(name, fieldText(entry.hostType));
    }
    list.push_back('\0');
    if (out != nullptr) std::memcpy(out, list.data(), list.size());
    return lines;
  });
}

uint16_t VDEAlias(const char* server, uint32_t flags, char* out) {
  return runExport("VDEAlias", 0, 0, [&]() -> std::uint16_t {
    VDEInit(server, flags);
    return AdeAlias(server, flags | kAliasDaemonServed, out);
  });
}

uint16_t QVDEFIRST(uint32_t flags, char* alias) {
  return runExport("QVDEFIRST", 2, 2, [&]() -> std::uint16_t {
    constexpr std::size_t kNameWidth = 8;
    // Room for the longest list: every active server with its host type.
    std::array<char, merl::kActTabEntries * 18 + 2> list{};
    if (VDEAlias(nullptr, flags | kZrHostsOnly, list.data()) == 0 || list[0] == '\0') return 2;
    const std::size_t length = ::strnlen(list.data(), kNameWidth);
    std::memcpy(alias, list.data(), length);
    std::memset(alias + length, ' ', kNameWidth - length);
    return 0;
  });
}

uint16_t AdeServerInfo(ServerInfoRecord* records, uint32_t* count, uint32_t flags) {
  return runExport("AdeServerInfo", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    if (count == nullptr || (records != nullptr && *count == 0)) return kBadArgument;
    const bool single = (flags & kSingleServer) != 0 && *count == 1;
    std::string wanted;
    if (single) {
      if (records == nullptr) return kBadArgument;
      wanted = fieldText(records[0].name);
      if (wanted.empty()) return kNoName;
    }
    const ActiveServers active = activeServers();
    if (single && !active.anyActive) return kAdeNotActive;

    std::uint32_t n = 0;
    auto put = [&](const ServerInfoRecord& record) {
      ++n;
      if (records == nullptr) return true;
      if (*count < n) return false;
      records[n - 1] = record;
      return true;
    };
    if (!single && !(flags & kZrHostsOnly) && !put(workstationRecord())) return kArrayTooSmall;
    for (const ActTabEntry& entry : active.entries) {
      const std::string_view name = fieldText(entry.name);
      if (remoteName(name)) continue;
      if ((flags & kZrHostsOnly) && !zrHostType(entry)) continue;
      if (single && name != wanted) continue;
      if (!put(entryRecord(entry))) return kArrayTooSmall;
      if (single) return kAdeOk;
    }
    if (single) return kAdeNotActive;

    std::uint32_t room = records != nullptr ? *count - n : 0;
    *count = n;
    if (records != nullptr && room == 0) return kAdeOk;
    const int rc = SMSDLGinactInfo(records != nullptr ? records + n : nullptr, &room, flags);
    *count += room;
    return static_cast<std::uint16_t>(rc);
  });
}

uint16_t VDEServerInfo(ServerInfoRecord* records, uint32_t* count, uint32_t flags) {
  return runExport("VDEServerInfo", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    VDEInit(nullptr, 0);
    return AdeServerInfo(records, count, flags);
  });
}

uint16_t AdeShutdown(const char* server, uint32_t mode) {
  return runExport("AdeShutdown", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    if (server != nullptr && ::strnlen(server, merl::kServerNameMax + 1) > merl::kServerNameMax)
      return kNameTooLong;
    const std::string wanted = normalisedServerName(server);
    if (wanted == "LOCAL" || wanted == "REMOTE") return kCannotShutDown;
    std::uint16_t result = wanted.empty() ? kAdeOk : kAdeNotActive;
    if (!wanted.empty()) {
      std::optional<ActTabEntry> found;
      {
        merl::KtxcglobLock lock;
        if (const ActTabEntry* entry = lock.held() ? SMSDLGactive(wanted.c_str()) : nullptr)
          found = *entry;
      }
      if (found) return shutDownEntry(*found, mode, result);
    }
    const ActiveServers active = activeServers();
    // A named server is not active when none is: that is no success.
    if (!active.anyActive) return result;
    for (const ActTabEntry& entry : active.entries) {
      if (!wanted.empty() && fieldText(entry.name) != wanted) continue;
      if ((mode & kZrHostsOnly) && !zrHostType(entry)) continue;
      result = shutDownEntry(entry, mode, result);
      if (!wanted.empty()) break;
    }
    if (wanted.empty()) return kAdeOk;
    return result > kShutdownCodeLimit ? std::uint16_t{kAdeOk} : result;
  });
}

uint16_t VDEShutdown(const char* server, uint32_t mode) {
  return runExport("VDEShutdown", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    if (!workstationServer(server) && daemonPath().isVDEServer(server) != 0) return kAdeOk;
    return AdeShutdown(server, mode);
  });
}

XCB* AdeXCB(const char* server) {
  return runExport("AdeXCB", nullptr, nullptr, [&]() -> XCB* {
    merl::KtxcglobLock lock;
    ActTabEntry* entry = lock.held() ? entryOfServer(server) : nullptr;
    return entry ? &entry->xcb : nullptr;
  });
}

XCB* VDEXCB(const char* server) {
  return runExport("VDEXCB", nullptr, nullptr, [&]() -> XCB* {
    VDEInit(server, 0);
    XCB* xcb = AdeXCB(server);
    VDEFreeXCB(server);
    return xcb;
  });
}

int AdeHostBusy(const char* server) {
  return runExport("AdeHostBusy", -300, -300, [&]() -> int {
    if (workstationServer(server)) return 0;
    const HostType found = hostTypeOf(server);
    if (found.rc != kAdeOk) return static_cast<std::int16_t>(found.rc);
    int busy = 0;
    if (IpcServerBusy(found.registered.c_str(), &busy) != 0) return kProbeFailed;
    return busy != 0 ? kAdeBusy : 0;
  });
}

int VDEHostBusy(const char* server) {
  return runExport("VDEHostBusy", -300, -300, [&]() -> int {
    VDEInit(server, 0);
    if (server != nullptr) {
      merl::KtxcglobLock lock;
      if (const ActTabEntry* entry = lock.held() ? SMSDLGactive(server) : nullptr;
          entry != nullptr && entry->xcb.daemonConnected != 0) {
        return __atomic_load_n(&entry->xcb.busy, __ATOMIC_ACQUIRE) != 0 ? kAdeBusy : 0;
      }
    }
    return AdeHostBusy(server);
  });
}

uint16_t AdeMapServerName(char* server, uint32_t flags, char* address) {
  return runExport("AdeMapServerName", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    const bool toAddress = (flags & kMapNameToAddress) != 0;
    if (!toAddress && !(flags & kMapAddressToName)) return kBadArgument;
    if (server == nullptr || address == nullptr) return kBadArgument;
    if (toAddress && *server == '\0') return kBadArgument;
    if ((flags & kMapAddressToName) && *address == '\0') return kBadArgument;
    if (*server != '\0' && (std::strcmp(server, "LOCAL") == 0 || std::strcmp(server, "local") == 0))
      return kWorkstationHasNoAddress;
    const std::string wanted = normalisedServerName(server);
    const ActiveServers active = activeServers();
    if (!active.anyActive) return kAdeNotActive;
    for (const ActTabEntry& entry : active.entries) {
      if (toAddress) {
        if (fieldText(entry.name) != wanted) continue;
        std::memcpy(address, entry.xcb.address, sizeof entry.xcb.address);
        return kAdeOk;
      }
      if (std::memcmp(entry.xcb.address, address, sizeof entry.xcb.address) != 0) continue;
      const std::string_view name = fieldText(entry.name).substr(0, merl::kServerNameMax);
      std::memcpy(server, name.data(), name.size());
      server[name.size()] = '\0';
      return kAdeOk;
    }
    return kAdeNotActive;
  });
}
