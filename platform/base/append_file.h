#pragma once
// Appending text to a log-style file so that writers in several threads and processes never
// mix their lines: the file is opened for appending (created 0644 when missing) and the text
// goes out in one write, continued only if the kernel took part of it.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace merl {

struct AppendResult {
  bool opened = false;    // the file could be opened for appending
  std::error_code error;  // the failure of the open or of a write; empty on success
  explicit operator bool() const { return !error; }
};

// Appends the bytes to the file; the file is closed again before the call returns.
AppendResult appendToFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace merl
