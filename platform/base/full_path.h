#pragma once
// The full path of a workstation file name, as every tool shows and keys it.

#include <optional>
#include <string>
#include <string_view>

namespace merl {

// The absolute, lexically normalised path of `name` (the current directory in front of a
// relative name; "." and ".." folded; symbolic links not resolved). None when the name is empty,
// the current directory cannot be read, or the result is longer than PATH_MAX.
std::optional<std::string> fullPath(std::string_view name);

}  // namespace merl
