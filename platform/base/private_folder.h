#pragma once
// Folders of the user's own that the programs write into (temporary files and logs).

#include <filesystem>
#include <system_error>

namespace merl {

// Makes the folder when it is missing: its own mode 0700 (it holds the user's logs and copies of
// members), the folders above it as the process's mode mask allows. An existing folder is left
// as it is. The failure of the last step that failed; empty when the folder is there.
std::error_code makePrivateFolder(const std::filesystem::path& folder);

}  // namespace merl
