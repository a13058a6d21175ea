#pragma once
// Test helper: MERLSRV run as a process of its own with the test's environment: its exit
// status, its output lines, and the lines it left in KTXERROR.LOG.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/testing/command_process.h"
#include "utility/environment/util_env.h"

namespace merl::console::testing {

struct MerlsrvRun {
  int status = -1;                 // the exit status, -1 when it did not end normally
  std::vector<std::string> lines;  // standard output
};

// MERLSRV as `program` (a name or a path of a copy). With `withStandardError` the lines of its
// standard error are among the output lines. A run that prints more than `lineLimit` lines floods
// its user: it is ended there, its status -1.
inline MerlsrvRun runMerlsrvAs(const std::string& program,
                               const std::vector<std::string>& arguments,
                               bool withStandardError = false,
                               std::size_t lineLimit = std::numeric_limits<std::size_t>::max()) {
  merl::testing::CommandProcess process(program, arguments, withStandardError);
  MerlsrvRun run;
  while (run.lines.size() <= lineLimit) {
    auto line = process.readLine(std::chrono::minutes(2));
    if (!line) break;
    run.lines.push_back(*line);
  }
  if (run.lines.size() > lineLimit) return run;
  const int raw = process.wait(std::chrono::minutes(2));
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  return run;
}

// The same for the build's MERLSRV.
inline MerlsrvRun runMerlsrv(const std::vector<std::string>& arguments,
                             bool withStandardError = false,
                             std::size_t lineLimit = std::numeric_limits<std::size_t>::max()) {
  return runMerlsrvAs("MERLSRV", arguments, withStandardError, lineLimit);
}

// The temporary directory the store names (MERLTMPDIR), emptied; the error log lies in it.
inline std::filesystem::path freshTmpDir() {
  const std::filesystem::path dir = merlHome() / "tmp";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  UtilSetEnv("MERLTMPDIR", dir.c_str());
  return dir;
}

inline std::vector<std::string> readLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// KTXERROR.LOG's lines.
inline std::vector<std::string> errorLog() { return readLines(merlHome() / "tmp/KTXERROR.LOG"); }

}  // namespace merl::console::testing
