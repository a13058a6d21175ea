#pragma once
// The command line of a program that saves screenshots: one argument, the folder to save into.

#include <cstdio>
#include <filesystem>

namespace merl::ui::testing {

// The folder, made when missing; empty (and the usage printed) when the arguments are not one
// folder.
inline std::filesystem::path screenshotFolder(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return {};
  }
  std::filesystem::create_directories(argv[1]);
  return argv[1];
}

}  // namespace merl::ui::testing
