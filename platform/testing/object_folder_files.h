#pragma once
// Test helper: what a folder of named objects (MERL_SHM_DIR) may hold beside the objects of live
// processes, for tests of what the programs remove there: files of the user's own, and objects
// that killed processes left (the object header, nobody holding the file), one of them, when the
// test runs as root, belonging to another user.
//
// The objects are written byte for byte as the named-object layer makes them: a 64-byte header
// {u32 magic "MRLN", u32 kind, u64 payload size} in this machine's order, then the payload.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace merl::testing {

// The file name of the object "/SHAREMEM/CRASHED", as a killed process leaves it.
inline constexpr char kStaleObjectFile[] = "%2FSHAREMEM%2FCRASHED";

// A file mapping of 8 bytes that nobody holds: what a process that was killed leaves.
inline void writeStaleObject(const std::filesystem::path& path) {
  char bytes[64 + 8] = {};
  const std::uint32_t magic = 0x4E4C524D, kind = 1;
  const std::uint64_t payloadSize = 8;
  std::memcpy(bytes, &magic, 4);
  std::memcpy(bytes + 4, &kind, 4);
  std::memcpy(bytes + 8, &payloadSize, 8);
  std::memcpy(bytes + 64, "PASSWORD", 8);
  std::ofstream(path, std::ios::binary).write(bytes, sizeof bytes);
}

// Puts into `dir` files that no clean-up may remove and returns their paths: notes.txt and
// psm_4f2a, which are not objects, and, when the test runs as root, an object that looks like a
// stale one but belongs to another user.
inline std::vector<std::filesystem::path> putFilesOfOthers(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files{dir / "notes.txt", dir / "psm_4f2a"};
  std::ofstream(files[0]) << "the user's notes\n";
  std::ofstream(files[1], std::ios::binary) << std::string(4096, '\x7f');
  if (::geteuid() == 0) {
    files.push_back(dir / "%2FSHAREMEM%2FNOBODY");
    writeStaleObject(files.back());
    if (::chown(files.back().c_str(), 65534, 65534) != 0) files.pop_back();
  }
  return files;
}

// Those of `files` that are gone.
inline std::vector<std::string> missingFiles(const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> missing;
  for (const auto& file : files)
    if (!std::filesystem::exists(file)) missing.push_back(file.string());
  return missing;
}

// Makes `dir` anew with `mode` (which the umask does not narrow), holding the files of
// putFilesOfOthers and an object that a killed process left: a folder of named objects as a user
// may name it. The paths of those files, which a program that refuses the folder leaves, all.
inline std::vector<std::filesystem::path> makeFolderWithFiles(const std::filesystem::path& dir,
                                                              mode_t mode) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::vector<std::filesystem::path> files = putFilesOfOthers(dir);
  files.push_back(dir / kStaleObjectFile);
  writeStaleObject(files.back());
  ::chmod(dir.c_str(), mode);
  return files;
}

// Whether `text` names `dir` as the folder of MERL_SHM_DIR and gives its `mode`, as the refusal
// of a folder that others may reach does.
inline bool namesRefusedFolder(const std::string& text, const std::filesystem::path& dir,
                               mode_t mode) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04o", static_cast<unsigned>(mode));
  return text.find("\"" + dir.string() + "\" (MERL_SHM_DIR)") != std::string::npos &&
         text.find(std::string("(mode ") + digits + ")") != std::string::npos;
}

}  // namespace merl::testing
