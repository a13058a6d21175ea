#pragma once
// Test helpers: whole files written and read as bytes.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace wvcc::testing {

// Replaces the file by `content`, creating its directory.
inline void writeTextFile(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The file's bytes; empty when it cannot be read.
inline std::string textFileContent(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace wvcc::testing
