#include "daemon/aliases/strmerl_defaults.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "daemon/aliases/host_change_user_space.h"
#include "daemon/monitor/host_lookup.h"
#include "daemon/process/daemon_config.h"
#include "daemon/text/record_scramble.h"
#include "platform/base/byte_order.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "registry/active_entry.h"
#include "runtime/host/api/conversion_exports.h"

namespace {

constexpr const char* kSpace = "STRMERL   *CURLIB   ";
constexpr std::size_t kAlias = 0, kAliasLength = 9;
constexpr std::size_t kAddress = 42, kAddressLength = 33;
constexpr std::size_t kType = 75, kTypeLength = 7;
constexpr std::size_t kPort = 82, kPortLength = 6;
constexpr std::size_t kScrambled = 88, kScrambledLength = 68;
constexpr std::size_t kProtectedLength = 11;
constexpr std::size_t kFirst = 105, kSecond = 116, kThird = 127, kFourth = 138;

using Record = std::array<unsigned char, merl::daemon::kStrmerlDefaultsSize>;

// A field of the record in the workstation's code page (blanks for the host's padding).
std::string fieldText(const Record& record, std::size_t offset, std::size_t length, U2 ccsid) {
  std::string text(reinterpret_cast<const char*>(record.data() + offset), length);
  WVCR_Convert_BPString_From_Ccsid(text.data(), static_cast<int>(length), ccsid);
  return text;
}

// Only blanks or zero bytes.
bool isEmpty(const std::string& text) {
  return text.find_first_not_of(std::string(" \0", 2)) == std::string::npos;
}

// One digit or more, then only blanks or zero bytes.
bool holdsDigits(const std::string& text) {
  const std::size_t end = text.find_first_not_of("0123456789");
  return end != 0 && (end == std::string::npos || isEmpty(text.substr(end)));
}

// Puts `text` into the field in the host CCSID, blank-padded.
void putField(Record& record, std::size_t offset, std::size_t length, const std::string& text,
              U2 ccsid) {
  std::string field(length, '\0');
  field.replace(0, std::min(length, text.size()), text.substr(0, length));
  if (WVCR_Convert_BPString_To_Ccsid(field.data(), static_cast<int>(length), ccsid) == 0)
    std::memcpy(record.data() + offset, field.data(), length);
}

std::array<unsigned char, GWQCHAPI_ERROR_CODE_SIZE> errorStructure() {
  std::array<unsigned char, GWQCHAPI_ERROR_CODE_SIZE> error{};
  merl::putU32LE(error.data(), GWQCHAPI_ERROR_CODE_SIZE);
  return error;
}

enum class Read { kRead, kMade, kFailed };

// Reads the defaults (still scrambled); a missing space is made and its record left zero (not
// scrambled: nothing was read).
Read readDefaults(Record& record) {
  auto error = errorStructure();
  const int rc = QUSRTVUS(kSpace, 1, static_cast<std::int32_t>(record.size()), record.data(),
                          error.data());
  if (rc == 0) return Read::kRead;
  if (rc != GWQCHAPI_EXCEPTION || std::memcmp(error.data() + 8, "CPF9801", 7) != 0)
    return Read::kFailed;
  record.fill(0);
  auto createError = errorStructure();
  return QUSCRTUS(kSpace, "USRDFT    ", static_cast<std::int32_t>(record.size()), "",
                  "*ALL      ", "STRMERL Defaults", "*NO       ", createError.data(),
                  nullptr) == 0
             ? Read::kMade
             : Read::kFailed;
}

}  // namespace

namespace merl::daemon {

std::string workstationAddressTowards(const std::string& address) {
  const HostLookup host = lookUpHost(address);
  if (host.error != 0) return {};
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(9);
  if (::inet_pton(AF_INET, host.address.c_str(), &peer.sin_addr) != 1) return {};
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return {};
  sockaddr_in local{};
  socklen_t size = sizeof local;
  char text[INET_ADDRSTRLEN] = {};
  const bool found = ::connect(s, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0 &&
                     ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &size) == 0 &&
                     ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) != nullptr;
  ::close(s);
  return found ? std::string(text) : std::string{};
}

}  // namespace merl::daemon

int SrvUpdateStrmerlDefaults(const char* alias) {
  const std::optional<ActTabEntry> entry = merl::registry::activeEntryCopy(alias);
  if (!entry) return 0;
  if (entry->xcb.daemonConnected == 0) return 1;
  const std::string address(entry->xcb.address, strnlen(entry->xcb.address, sizeof entry->xcb.address));
  const bool appc = entry->xcb.linkKind1 != 0;
  const U2 ccsid = static_cast<U2>(entry->xcb.hostCcsid);
  SetServer(address.c_str());

  Record record{};
  const Read read = readDefaults(record);
  if (read == Read::kFailed) return 0;
  if (read == Read::kRead) ipUnscramble(record.data() + kScrambled, kScrambledLength);
  putField(record, kAlias, kAliasLength, alias, ccsid);
  if (appc) {
    putField(record, kType, kTypeLength, "*APPC", ccsid);
  } else {
    const std::string own = merl::daemon::workstationAddressTowards(address);
    if (!own.empty()) putField(record, kAddress, kAddressLength, own, ccsid);
    putField(record, kType, kTypeLength, "*TCPIP", ccsid);
    if (!holdsDigits(fieldText(record, kPort, kPortLength, ccsid)))
      putField(record, kPort, kPortLength, std::to_string(tcpDaemonConfig.port), ccsid);
  }
  const auto protect = [&](std::size_t field, std::size_t partner) {
    if (isEmpty(fieldText(record, field, kProtectedLength, ccsid))) return;
    putField(record, field, kProtectedLength, "*NONE", ccsid);
    putField(record, partner, kProtectedLength, "*NONE", ccsid);
  };
  protect(kSecond, kFourth);
  protect(kFirst, kThird);
  ipScramble(record.data() + kScrambled, kScrambledLength);

  // A host error comes back only in the error structure.
  auto error = errorStructure();
  const int rc = HostChangeUserSpace(alias, kSpace, 1, static_cast<std::uint32_t>(record.size()),
                                     record.data(), '1', error.data());
  return rc == 0 && merl::getU32LE(error.data() + 4) == 0 ? 1 : 0;
}
