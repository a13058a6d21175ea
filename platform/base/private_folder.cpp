#include "platform/base/private_folder.h"

#include <sys/stat.h>

#include <cerrno>

namespace merl {

std::error_code makePrivateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return {};
  if (const auto parent = folder.parent_path(); !parent.empty() && parent != folder) {
    std::filesystem::create_directories(parent, error);
    if (error) return error;
  }
  // Another process may make it at the same moment: a folder that is there is what was wanted.
  if (::mkdir(folder.c_str(), 0700) == 0) return {};
  const int failure = errno;
  if (failure == EEXIST && std::filesystem::is_directory(folder, error)) return {};
  return {failure, std::generic_category()};
}

}  // namespace merl
