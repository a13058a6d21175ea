#include "daemon/alias_setup.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "daemon/log_line.h"
#include "daemon/strmerl_defaults.h"
#include "platform/base/byte_order.h"
#include "platform/gwqchapi/gwqchapi.h"
#include "registry/active_entry.h"
#include "request/ktxcreq.h"
#include "runtime/host/api/host_command_exports.h"
#include "runtime/host/api/network_exports.h"

namespace {

constexpr int kNotServed = 133;
constexpr int kSetupFailed = 5;
constexpr int kNoEntry = 32752;
constexpr std::uint8_t kSetUpHostClass = 6;
constexpr U2 kMessageAreaSize = 140;
constexpr std::size_t kUserReceiverSize = 1024;
constexpr std::size_t kProfileOffset = 8, kProfileLength = 10;

std::function<int(const char*)>& boundSetup() {
  static std::function<int(const char*)> setup;
  return setup;
}

std::string entryAddress(const ActTabEntry& entry) {
  return {entry.xcb.address, strnlen(entry.xcb.address, sizeof entry.xcb.address)};
}

// Marks the alias failed when it still has an entry (a removal may have freed it while the host
// calls ran); returns 5.
int markFailed(const char* alias) { return markAliasFailed(alias, kSetupFailed); }

// The signed-on user's profile name, blanks removed; false when the host refused.
bool currentProfile(std::string& profile) {
  std::vector<char> receiver(kUserReceiverSize, 0);
  std::array<unsigned char, GWQCHAPI_ERROR_CODE_SIZE> error{};
  merl::putU32LE(error.data(), GWQCHAPI_ERROR_CODE_SIZE);
  if (QSYRUSRI(receiver.data(), static_cast<std::int32_t>(receiver.size()), "USRI0300",
               "*CURRENT  ", error.data()) != 0)
    return false;
  profile.clear();
  for (std::size_t i = 0; i < kProfileLength; ++i)
    if (const char c = receiver[kProfileOffset + i]; c != ' ' && c != '\0') profile += c;
  return true;
}

}  // namespace

int setProtocol(const char* alias) {
  const std::optional<ActTabEntry> entry = merl::registry::activeEntryCopy(alias);
  if (!entry) return kNoEntry;
  std::string address = entryAddress(*entry);
  const bool appc = entry->xcb.linkKind1 != 0;
  char protocol[5];
  std::strcpy(protocol, appc ? "*SNA" : "*TCP");
  const int rc = WVCC_Set_Server_Protocol(address.data(), protocol);
  if (rc == 0) return 0;
  merl::daemon::logLine(std::string("setProtocol:Error setting server protocol to ") +
                        (appc ? "SNA" : "TCP") + " errno=" + std::to_string(rc));
  return kNotServed;
}

int SrvAliasSetup(const char* alias) {
  if (const auto& setup = boundSetup()) return setup(alias);
  const std::optional<ActTabEntry> entry = merl::registry::activeEntryCopy(alias);
  if (!entry || entry->xcb.daemonConnected == 0 || std::strcmp(alias, "LOCAL") == 0 ||
      std::string(alias).find_first_not_of(' ') == std::string::npos)
    return kNotServed;
  if (entry->xcb.hostCcsid != 0) return 0;
  const std::string address = entryAddress(*entry);

  setProtocol(alias);
  SetServer(address.c_str());
  if (signon(alias) != 0) return markFailed(alias);
  U2 ccsid = 0;
  if (WVCC_Get_Server_CCSID(address.c_str(), &ccsid) != 0 || ccsid == 0) return markFailed(alias);
  char dbcs = '0';
  if (VdeSystemValues1(nullptr, nullptr, &dbcs, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
    return markFailed(alias);
  std::string profile;
  if (!currentProfile(profile)) return markFailed(alias);
  std::array<unsigned char, kMessageAreaSize> messages{};
  merl::putU16LE(messages.data(), kMessageAreaSize);
  WVCC_Run_Host_Cmd(address.c_str(), "CHGJOB INQMSGRPY(*DFT)",
                    reinterpret_cast<HostMessageArea*>(messages.data()));

  // The host calls took long: the entry may have been moved or removed meanwhile.
  const bool active = merl::registry::withActiveEntry(alias, [&](ActTabEntry& current) {
    XCB& xcb = current.xcb;
    if (dbcs == '1') xcb.dbcs = 1;
    std::memset(xcb.hostSerial, 0, sizeof xcb.hostSerial);
    std::memcpy(xcb.hostSerial, profile.data(), std::min(profile.size(), sizeof xcb.hostSerial));
    xcb.hostClass = kSetUpHostClass;
    xcb.setupState = 0;
    xcb.hostCcsid = ccsid;
  });
  if (!active) return kNotServed;
  SrvUpdateStrmerlDefaults(alias);
  return 0;
}

int SrvMarkAliasFailed(ActTabEntry* entry, int state) {
  entry->xcb.setupState = static_cast<std::uint32_t>(state);
  entry->xcb.hostCcsid = 0;
  return state;
}

int markAliasFailed(const char* alias, int state) {
  merl::registry::withActiveEntry(alias,
                                  [&](ActTabEntry& entry) { SrvMarkAliasFailed(&entry, state); });
  return state;
}

namespace merl::daemon {

void setAliasSetup(std::function<int(const char*)> setup) { boundSetup() = std::move(setup); }

}  // namespace merl::daemon
