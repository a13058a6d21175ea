#pragma once
// Test helper: MERLSRV run as a process of its own with the test's environment: its exit
// status, its output lines, and the lines it left in KTXERROR.LOG.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/daemon_blocks.h"
#include "platform/base/merl_home.h"
#include "platform/testing/command_process.h"
#include "platform/testing/free_port.h"
#include "request/ktxcreq.h"
#include "utility/util_env.h"

namespace merl::console::testing {

struct MerlsrvRun {
  int status = -1;                 // the exit status, -1 when it did not end normally
  std::vector<std::string> lines;  // standard output
};

inline MerlsrvRun runMerlsrv(const std::vector<std::string>& arguments) {
  merl::testing::CommandProcess process("MERLSRV", arguments);
  MerlsrvRun run;
  while (auto line = process.readLine(std::chrono::minutes(2))) run.lines.push_back(*line);
  const int raw = process.wait(std::chrono::minutes(2));
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  return run;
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

// The workstation daemon, started as the user starts it (the request library would otherwise
// start one that holds the output of the first MERLSRV to need it), and stopped again.
class RunningDaemon {
 public:
  RunningDaemon() : process_("KTXCTCPD", {"-P=" + std::to_string(freePort())}) {
    // Once its handle block exists, the request library's start waits for the handle itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (true) {
      if (void* block = VDEGetNamedSharedMem(daemonblocks::kDaemonHandleBlock)) {
        VDEFreeNamedSharedMem(block);
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no daemon");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (VDEInit(nullptr, 0) != 0) throw std::runtime_error("the daemon published no handle");
  }
  ~RunningDaemon() {
    merl::testing::CommandProcess quit("KTXCTCPD", {"/QUIT"});
    quit.wait(std::chrono::seconds(20));
    process_.wait(std::chrono::seconds(20));
  }
  RunningDaemon(const RunningDaemon&) = delete;
  RunningDaemon& operator=(const RunningDaemon&) = delete;

 private:
  merl::testing::CommandProcess process_;
};

}  // namespace merl::console::testing
