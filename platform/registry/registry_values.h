#pragma once
// Machine-wide registry values: text values under key paths such as
// "SOFTWARE\NVK\Lumora for RPG Applications\Run-Time", kept in one small file,
// $MERL_HOME/settings/registry. The file is INI-like:
//
//   [SOFTWARE\NVK\Lumora for RPG Applications\Run-Time]
//   Data=/opt/merl/runtime
//
// Key paths and value names are compared without regard to ASCII case; lines may end in "\r\n";
// blank lines and lines starting with ';' or '#' are ignored. Readers never fail hard: an
// unreadable, oversized or malformed file reads as if the key were absent.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace merl::registry {

// Values and files beyond these sizes are refused.
inline constexpr std::size_t kMaxFileBytes = 1 << 20;
inline constexpr std::size_t kDefaultMaxValueBytes = 4096;

// The file that holds the values.
std::filesystem::path registryFile();

// Whether the key exists (holds at least its section header).
bool keyExists(std::string_view keyPath);

// The value's text; nullopt when the key or value does not exist or the value is longer than
// maxBytes (as a value that does not fit the caller's buffer cannot be read).
std::optional<std::string> readValue(std::string_view keyPath, std::string_view valueName,
                                     std::size_t maxBytes = kDefaultMaxValueBytes);

// Adds or replaces a value (for tools and tests). Key paths may not hold ']' or line ends, value
// names no '=' or line ends, values no line ends; such input throws IInvalidParameter. The file
// is replaced atomically under a lock, so concurrent writers lose nothing. Throws IException
// when the file cannot be written.
void writeValue(std::string_view keyPath, std::string_view valueName, std::string_view value);

}  // namespace merl::registry
