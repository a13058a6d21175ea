#pragma once
// The command line of a program that saves screenshots (one argument, the folder to save into),
// and its check that windows will show on the display.

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/ui/back_end.h"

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

// Whether the back end chosen for the display is Qt's; when it is not, standard error says which
// one was chosen.
inline bool qtBackendChosen() {
  if (std::string(currentBackend().name()) == "qt") return true;
  std::fprintf(stderr, "FAILED: the back end chosen for the display is %s\n",
               currentBackend().name());
  return false;
}

}  // namespace merl::ui::testing
