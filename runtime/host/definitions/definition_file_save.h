#pragma once
// Saving and watching definition files (the logon file, RST files).

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wvcc {

// Replaces the file at `path` by `content` so that a crash or a full disk at any moment leaves
// either the old file or the new one whole: the content goes to a temporary file in the same
// directory, which is flushed to disk, given `mode` and renamed over the old file. Where `path`
// is a symbolic link, the file it leads to is replaced and the link stays. The directory must
// exist. Returns an empty text on success, else what failed and why.
std::string replaceFileAtomically(const std::filesystem::path& path, std::string_view content,
                                  mode_t mode);

// As replaceFileAtomically, for a file that exists: the new file keeps its permission bits.
std::string replaceExistingFile(const std::filesystem::path& path, std::string_view content);

// Test seam: called after the temporary file is written and before it is renamed (null: none).
void setBeforeRenameHookForTesting(void (*hook)());

// The regular file `name` in `dir` (empty: the current directory); where there is none of that
// name, the alphabetically first whose name differs from it only in ASCII case.
std::optional<std::filesystem::path> findFileIgnoringCase(const std::filesystem::path& dir,
                                                          const std::string& name);

// What tells whether a file changed: its modification time in nanoseconds, size and identity (a
// replaced file is a new inode even when time and size happen to match).
struct FileStamp {
  bool exists = false;
  std::int64_t modifiedNs = 0;
  std::int64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  static FileStamp of(const std::filesystem::path& path);
  bool operator==(const FileStamp&) const = default;
};

}  // namespace wvcc
