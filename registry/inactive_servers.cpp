// The configured servers that are not active: as records and as a list of names.

#include <cstring>
#include <string_view>

#include "platform/text/ascii_case.h"
#include "registry/act_tab.h"
#include "registry/ktxccdlg.h"
#include "registry/server_definitions.h"
#include "registry/settings_path.h"
#include "registry/shared_texts.h"

namespace {

using namespace merl::registry;

constexpr int kOk = 0;
constexpr int kNoName = 129;
constexpr int kBadArgument = 133;
constexpr int kTooManyRecords = 388;
constexpr int kNotFound = 32751;

constexpr std::uint32_t kSingleServer = 0x80;
constexpr std::uint32_t kZrHostsOnly = 0x100;

template <std::size_t N>
std::string_view fieldText(const char (&field)[N]) {
  return {field, ::strnlen(field, N)};
}

// Calls visit(definition) for each configured server in the store's order while it returns true.
// Failures of the store are thrown.
template <class Visit>
void walkDefinitions(Visit visit) {
  std::string path = smsSettingsPath();
  if (path.empty()) throw merl::ProfileError("the location of the server definitions is not known");
  MERLProfile profile(path.c_str(), kIniFileName, 0);
  merl::KeyCursor cursor(profile, kServersApplication);
  cursor.setToFirst();
  ServerDefinition definition{};
  while (smsNextServerDef(profile, &cursor, &definition) == 1)
    if (!visit(definition)) return;
}

// Appends `text` and its NUL at `out`.
char* appendText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out + text.size() + 1;
}

}  // namespace

int SMSDLGinactInfo(ServerInfoRecord* records, std::uint32_t* count, std::uint32_t flags) {
  if (count == nullptr || (records != nullptr && *count == 0)) return kBadArgument;
  const bool single = (flags & kSingleServer) != 0 && *count == 1;
  std::string wanted;
  if (single) {
    if (records == nullptr) return kBadArgument;
    wanted.assign(records[0].name, ::strnlen(records[0].name, merl::kServerNameMax));
    if (wanted.empty()) return kNoName;
  }
  try {
    smsLoadStrings();
    const std::string hostType = sharedText(kTextConfiguredHostType).value_or("");
    std::uint32_t found = 0;
    bool overflow = false;
    walkDefinitions([&](const ServerDefinition& definition) {
      std::string_view name = fieldText(definition.name);
      if (serverActive(name)) return true;
      if ((flags & kZrHostsOnly) != 0 && definition.zrHost == 0) return true;
      if (single && !merl::equalsIgnoringAsciiCase(name, wanted)) return true;
      ++found;
      if (records != nullptr) {
        if (found > *count) {
          overflow = true;
          return false;
        }
        ServerInfoRecord& record = records[found - 1];
        record = ServerInfoRecord{};
        std::memcpy(&record, &definition, sizeof definition);
        std::memset(record.hostType, 0, sizeof record.hostType);
        std::memcpy(record.hostType, hostType.data(),
                    std::min(hostType.size(), sizeof record.hostType - 1));
        record.active = 0;
      }
      return !single;
    });
    if (overflow) return kTooManyRecords;
    *count = found;
    return single && found == 0 ? kNotFound : kOk;
  } catch (...) {
    return kBadArgument;
  }
}

int SMSDLGinactive(const char* hostTypeFilter, char* buffer, std::uint16_t* length,
                   std::uint16_t skip) {
  if (buffer == nullptr || length == nullptr) return 0;
  const bool filtered = hostTypeFilter != nullptr && *hostTypeFilter != '\0';
  std::size_t room = *length;
  int result = 0;
  try {
    smsLoadStrings();
    char* out = buffer;
    walkDefinitions([&](const ServerDefinition& definition) {
      std::string_view name = fieldText(definition.name);
      std::string_view hostType = fieldText(definition.hostType);
      if (filtered && !merl::equalsIgnoringAsciiCase(hostType, hostTypeFilter)) return true;
      if (serverActive(name)) return true;
      if (skip > 0) {
        --skip;
        return true;
      }
      if (definition.appc != 0) return true;
      std::size_t needed = name.size() + 1 + (filtered ? 0 : hostType.size() + 1);
      if (needed > room) {
        result = 1;
        return false;
      }
      out = appendText(out, name);
      if (!filtered) out = appendText(out, hostType);
      room -= needed;
      return true;
    });
  } catch (...) {
    return 0;
  }
  *length = static_cast<std::uint16_t>(*length - room);
  return result;
}
