#pragma once
// Test fixture: where the command windows of this process go. Their files are made in a fresh
// MERLTMPDIR directory, and the editor MERLEDIT is a stand-in on PATH that records how it was
// started (merl_record_start, one record per start). Installed for the life of the object; the
// test program must start merl_record_start (STARTS in its CMake entry).

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"

namespace merl::request::testing {

class CommandWindowRecorder {
 public:
  using Arguments = std::vector<std::string>;

  CommandWindowRecorder()
      : dir_(merl::testing::freshTestDirectory("command-window-")),
        files_((std::filesystem::create_directories(dir_ / "files"), dir_ / "files")),
        starts_((std::filesystem::create_directories(dir_ / "starts"), dir_ / "starts")),
        bin_((std::filesystem::create_directories(dir_ / "bin"), dir_ / "bin")),
        tmpDir_("MERLTMPDIR", files_.c_str()),
        recordDir_("MERL_RECORD_DIR", starts_.c_str()),
        path_("PATH", (bin_.string() + ":" + getenv("PATH")).c_str()) {
    std::filesystem::create_symlink(merl::programDir() / "merl_record_start", bin_ / "MERLEDIT");
  }

  // The contents of the window files made so far, in no particular order.
  std::multiset<std::string> files() const {
    std::multiset<std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(files_)) {
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      contents.insert(text.str());
    }
    return contents;
  }

  // The argument vectors of the editor's starts once `count` of them have recorded (20 seconds
  // at most), in no particular order; the program's own name is argument 0.
  std::multiset<Arguments> starts(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (recorded() < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::multiset<Arguments> result;
    for (const auto& entry : std::filesystem::directory_iterator(starts_)) {
      if (entry.path().extension() == ".part") continue;
      std::ifstream in(entry.path());
      Arguments arguments;
      for (std::string line; std::getline(in, line);)
        if (line.rfind("arg ", 0) == 0) arguments.push_back(line.substr(4));
      if (!arguments.empty()) arguments[0] = std::filesystem::path(arguments[0]).filename();
      result.insert(arguments);
    }
    return result;
  }

 private:
  std::size_t recorded() const {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(starts_))
      if (entry.path().extension() != ".part") ++n;
    return n;
  }

  std::filesystem::path dir_;
  std::filesystem::path files_;
  std::filesystem::path starts_;
  std::filesystem::path bin_;
  merl::testing::ScopedEnv tmpDir_;
  merl::testing::ScopedEnv recordDir_;
  merl::testing::ScopedEnv path_;
};

}  // namespace merl::request::testing
