#include "runtime/host/network/settings_reads.h"

#include <filesystem>

#include "platform/profile/named_profile.h"
#include "platform/registry/registry_values.h"

namespace wvcc {

namespace {
constexpr const char* kStoreName = "NVK\\BRTK Client Server for ZR/600";
constexpr const char* kApplication = "Environment";
// The longest registry value that is read; a longer one reads as absent.
constexpr std::size_t kMaxRegistryValue = 1000;
}  // namespace

std::optional<std::string> environmentSetting(const std::string& name) {
  // A store that was never written holds no key; reading must not create it.
  std::error_code ec;
  if (!std::filesystem::exists(merl::NamedProfile::databaseFile(kStoreName), ec)) return {};
  try {
    merl::NamedProfile store(kStoreName);
    store.setDefaultApplication(kApplication);
    if (!store.containsKey(name.c_str())) return {};
    return store.textWithKey(name.c_str());
  } catch (const merl::ProfileError&) {
    return {};  // an unusable store counts as one without the key
  }
}

std::optional<std::string> machineRegistryValue(const std::string& keyPath,
                                                const std::string& valueName) {
  return merl::registry::readValue(keyPath, valueName, kMaxRegistryValue);
}

}  // namespace wvcc
