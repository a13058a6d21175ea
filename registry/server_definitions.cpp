// Server names and the stored definitions of configured servers.

#include "registry/server_definitions.h"

#include <array>
#include <cstring>

#include "platform/text/ascii_case.h"
#include "registry/ktxccdlg.h"
#include "registry/settings_path.h"
#include "registry/shared_texts.h"

namespace merl::registry {

namespace {

// The bytes a server name may hold: '#', '$', '@', digits and ASCII letters.
constexpr std::array<bool, 256> kNameBytes = [] {
  std::array<bool, 256> allowed{};
  for (unsigned char c : {'#', '$', '@'}) allowed[c] = true;
  for (int c = '0'; c <= '9'; ++c) allowed[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) allowed[c] = allowed[c - 'A' + 'a'] = true;
  return allowed;
}();

// The first 32 bytes of a stored value; a shorter value reads as if padded with zero bytes.
ServerDefinition definitionOf(const std::string& value) {
  ServerDefinition definition{};
  std::memcpy(&definition, value.data(), std::min(value.size(), sizeof definition));
  return definition;
}

}  // namespace

int smsReadServerDef(const std::string& path, const char* name, ServerDefinition* definition) {
  if (path.empty() || name == nullptr || definition == nullptr) return 0;
  try {
    MERLProfile profile(path.c_str(), kIniFileName, 0);
    *definition = definitionOf(profile.textWithKey(upperCased(name).c_str(), kServersApplication));
    return 1;
  } catch (...) {
    return 0;  // a missing key is a failure of the store like any other
  }
}

int smsNextServerDef(MERLProfile& profile, KeyCursor* cursor, ServerDefinition* definition) {
  if (cursor == nullptr || !cursor->isValid()) return 0;
  *definition = definitionOf(profile.textWithKey(cursor->name().c_str(), kServersApplication));
  cursor->setToNext();
  return 1;
}

}  // namespace merl::registry

int SMSDLGvalidName(char* name, int upcase) {
  if (name == nullptr) return 0;
  // Reads no further than one byte past the longest name.
  std::size_t length = ::strnlen(name, merl::kServerNameMax + 1);
  if (length == 0 || length > merl::kServerNameMax) return 0;
  for (std::size_t i = 0; i < length; ++i)
    if (!merl::registry::kNameBytes[static_cast<unsigned char>(name[i])]) return 0;
  if (upcase)
    for (std::size_t i = 0; i < length; ++i) name[i] = merl::upperAscii(name[i]);
  return 1;
}

int SMSDLGhostType(const char* name, char* type) {
  if (name == nullptr || type == nullptr) return 0;
  merl::registry::smsLoadStrings();
  ServerDefinition definition{};
  if (merl::registry::smsReadServerDef(merl::registry::smsSettingsPath(), name, &definition) != 1)
    return 0;
  std::size_t length = ::strnlen(definition.hostType, sizeof definition.hostType - 1);
  std::memcpy(type, definition.hostType, length);
  type[length] = '\0';
  return 1;
}
