#pragma once
// The run-time library's reads of the settings store and the registry values.

#include <optional>
#include <string>

namespace wvcc {

// The text of key `name` in the "Environment" application of the store
// "NVK\BRTK Client Server for ZR/600"; nullopt when the key is absent or the store cannot be read.
std::optional<std::string> environmentSetting(const std::string& name);

// The value `valueName` of the registry key `keyPath` (under the machine's root), read with read
// access; nullopt when the key cannot be opened, an empty text when the value is missing.
std::optional<std::string> machineRegistryValue(const std::string& keyPath,
                                                const std::string& valueName);

}  // namespace wvcc
