#pragma once
// Test helper: programs that the extension starts by name, put on PATH as the recording
// stand-in merl_record_start (one record per start, see utility/tests/record_start.cpp). The
// test program must start merl_record_start (STARTS in its CMake entry).

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/wait_until.h"

namespace merl::extension::testing {

// One start: the program's file name, its arguments after its name and its working directory.
struct Started {
  std::string program;
  std::vector<std::string> arguments;
  std::string directory;
  bool operator==(const Started&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Started& started) {
  out << started.program << " [";
  for (const std::string& argument : started.arguments) out << "<" << argument << ">";
  return out << "] in " << started.directory;
}

class ProgramRecorder {
 public:
  ProgramRecorder(const std::filesystem::path& dir, const std::vector<std::string>& programs)
      : bin_(dir / "bin"),
        records_(dir / "starts"),
        recordDir_("MERL_RECORD_DIR",
                   (std::filesystem::create_directories(records_), records_.c_str())),
        path_("PATH", (bin_.string() + ":" + std::getenv("PATH")).c_str()) {
    std::filesystem::create_directories(bin_);
    for (const std::string& program : programs) add(program);
  }

  // Puts one more recording program on PATH, or takes one away.
  void add(const std::string& program) {
    std::filesystem::create_symlink(programDir() / "merl_record_start", bin_ / program);
  }
  void remove(const std::string& program) { std::filesystem::remove(bin_ / program); }

  // The earliest start not taken yet, once it has recorded (20 seconds at most); nothing when
  // none came.
  std::optional<Started> next() {
    std::optional<std::filesystem::path> first;
    long long firstAt = 0;
    merl::testing::waitUntil([&] {
      for (const auto& entry : std::filesystem::directory_iterator(records_)) {
        if (entry.path().extension() == ".part") continue;
        std::ifstream in(entry.path());
        long long at = 0;
        for (std::string line; std::getline(in, line);)
          if (line.starts_with("started ")) at = std::stoll(line.substr(8));
        if (!first || at < firstAt) first = entry.path(), firstAt = at;
      }
      return first.has_value();
    });
    if (!first) return std::nullopt;
    std::ifstream in(*first);
    Started started;
    std::string line;
    std::getline(in, line);  // the process id
    std::getline(in, started.directory);
    while (std::getline(in, line)) {
      if (!line.starts_with("arg ")) continue;
      if (started.program.empty())
        started.program = std::filesystem::path(line.substr(4)).filename();
      else
        started.arguments.push_back(line.substr(4));
    }
    in.close();
    std::filesystem::remove(*first);
    return started;
  }

 private:
  std::filesystem::path bin_;
  std::filesystem::path records_;
  merl::testing::ScopedEnv recordDir_;
  merl::testing::ScopedEnv path_;
};

}  // namespace merl::extension::testing
