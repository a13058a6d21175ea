#include "daemon/aliases/alias_setup.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/daemon_blocks.h"
#include "daemon/aliases/strmerl_defaults.h"
#include "daemon/diagnostics/log_line.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "platform/base/byte_order.h"
#include "registry/active_entry.h"
#include "request/ktxcreq.h"
#include "runtime/host/api/host_command_exports.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"

namespace {

constexpr int kNotServed = 133;
constexpr int kSetupFailed = 5;
constexpr int kNoEntry = 32752;
constexpr std::uint8_t kSetUpHostClass = 6;
constexpr U2 kMessageAreaSize = 140;
constexpr std::size_t kUserReceiverSize = 1024;
constexpr std::size_t kProfileOffset = 8, kProfileLength = 10;
constexpr char kSignonRefused[] = "The sign-on was cancelled or refused: check the logon entry.";

std::function<int(const char*)>& boundSetup() {
  static std::function<int(const char*)> setup;
  return setup;
}

std::string entryAddress(const ActTabEntry& entry) {
  return {entry.xcb.address, strnlen(entry.xcb.address, sizeof entry.xcb.address)};
}

// The host connection's last failure (empty when there was none).
std::string lastConnectionFailure() {
  std::array<char, merl::daemonblocks::kSetUpReasonSize> text{};
  int room = static_cast<int>(text.size() - 1);
  int length = 0;
  if (WVCC_Get_Last_Error_Text(text.data(), &room, &length) != 0) return {};
  return std::string(text.data(), static_cast<std::size_t>(std::clamp(length, 0, room)));
}

// The blocks where requesters find why an alias's set-up failed. The daemon makes each alias's
// block once and keeps it for its life.
std::mutex reasonLock;
std::map<std::string, char*> reasonBlocks;  // guarded by reasonLock

// The reason the alias's block holds now (empty when it has none).
std::string recordedSetUpReason(const char* alias) {
  std::lock_guard guard(reasonLock);
  const auto found = reasonBlocks.find(alias);
  if (found == reasonBlocks.end() || found->second == nullptr) return {};
  return {found->second, strnlen(found->second, merl::daemonblocks::kSetUpReasonSize)};
}

// Puts why the alias's set-up failed (empty: it did not) where a requester finds it.
void recordSetUpReason(const char* alias, const std::string& reason) {
  std::lock_guard guard(reasonLock);
  char*& block = reasonBlocks[alias];
  if (block == nullptr && reason.empty()) return;
  if (block == nullptr)
    block = static_cast<char*>(
        VDEAllocNamedSharedMem(merl::daemonblocks::setUpReasonBlockName(alias).c_str(),
                               merl::daemonblocks::kSetUpReasonSize));
  if (block == nullptr) return;
  std::memset(block, 0, merl::daemonblocks::kSetUpReasonSize);
  std::memcpy(block, reason.data(),
              std::min(reason.size(), merl::daemonblocks::kSetUpReasonSize - 1));
}

// Marks the alias failed when it still has an entry (a removal may have freed it while the host
// calls ran), with the connection failure that came since `before` as its reason, else
// `otherwise`; returns 5. The run-time keeps only the text of its last failure: a set-up that
// fails as this alias's last one did leaves the text unchanged, and that reason stays.
int markFailed(const char* alias, const std::string& before, const std::string& otherwise = {}) {
  const std::string failure = lastConnectionFailure();
  const bool again = otherwise.empty() && !failure.empty() && failure == before &&
                     failure == recordedSetUpReason(alias);
  recordSetUpReason(alias, failure != before || again ? failure : otherwise);
  return markAliasFailed(alias, kSetupFailed);
}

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
  const std::string before = lastConnectionFailure();
  if (signon(alias) != 0) return markFailed(alias, before, kSignonRefused);
  U2 ccsid = 0;
  if (WVCC_Get_Server_CCSID(address.c_str(), &ccsid) != 0 || ccsid == 0)
    return markFailed(alias, before);
  char dbcs = '0';
  if (VdeSystemValues1(nullptr, nullptr, &dbcs, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
    return markFailed(alias, before);
  std::string profile;
  if (!currentProfile(profile)) return markFailed(alias, before);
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
  recordSetUpReason(alias, {});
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

void markFailedRequester(const char* alias, std::uint64_t requester) {
  merl::registry::withActiveEntry(
      alias,
      [&](ActTabEntry& entry) {
        entry.xcb.failedRequester = static_cast<std::uint32_t>(requester);
      },
      merl::registry::Generation::kKept);
}

void recordHostFailure(const char* alias) {
  if (const std::string failure = lastConnectionFailure(); !failure.empty())
    recordSetUpReason(alias, failure);
}

}  // namespace merl::daemon
