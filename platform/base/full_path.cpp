#include "platform/base/full_path.h"

#include <climits>
#include <filesystem>
#include <system_error>

namespace merl {

std::optional<std::string> fullPath(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(name), ec);
  if (ec) return std::nullopt;
  std::string result = absolute.lexically_normal().string();
  if (result.size() > PATH_MAX) return std::nullopt;
  return result;
}

}  // namespace merl
