#include "runtime/host/network/settings_reads.h"

namespace wvcc {

// Until the settings store and the registry stand-ins are available, nothing is stored.
std::optional<std::string> environmentSetting(const std::string&) { return std::nullopt; }

std::optional<std::string> machineRegistryValue(const std::string&, const std::string&) {
  return std::nullopt;
}

}  // namespace wvcc
