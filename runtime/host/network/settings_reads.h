#pragma once
// The run-time library's reads of the settings store and the registry values.

#include <optional>
#include <string>

namespace wvcc {

// The text of key `name` in the "Environment" application of the store
// "NVK\BRTK Client Server for ZR/600"; nullopt when the key is absent or the store cannot be read.
std::optional<std::string> environmentSetting(const std::string& name);

// The value `valueName` of the registry key `keyPath` (under the machine's root), read-only and
// bounded; nullopt when the key or the value is missing, or the value is too long to read.
std::optional<std::string> machineRegistryValue(const std::string& keyPath,
                                                const std::string& valueName);

}  // namespace wvcc
