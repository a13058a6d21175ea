// The run-time library as its users link it: libGWQCWVC9.so. Its static termination closes the
// error log and leaves the library usable by threads that still run.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/merl_home.h"
#include "runtime/host/api/conversion_exports.h"

namespace {

namespace fs = std::filesystem;

fs::path logFile() { return merl::nvkcomDir() / "GWQCERRS.LOG"; }

std::vector<std::string> logLines() {
  std::vector<std::string> lines;
  std::ifstream in(logFile());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs `body` in a child process that then ends normally, so that the library's static
// termination runs as it does at the end of any program. Returns the child's exit status.
int inEndingProcess(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    body();
    std::exit(0);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RunTimeLibrary, ProgramEndClosesTheErrorLogItWrote) {
  fs::remove_all(merl::nvkcomDir());
  ASSERT_EQ(inEndingProcess([] {
              char first[] = "first line";
              char second[] = "second line";
              WVCR_Log_Error_Message(first);
              WVCR_Log_Error_Message(second);
            }),
            0);
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 4u);
  const char* texts[] = {"** Error logging begins **", "first line", "second line",
                         "*** Error logging ends ***"};
  const std::string program = merl::programFile().filename().string() + ' ';
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(program, 0), 0u) << lines[i];
    EXPECT_TRUE(lines[i].ends_with(std::string(" ") + texts[i])) << lines[i];
  }
}

TEST(RunTimeLibrary, ProgramThatNeverLogsWritesNothing) {
  fs::remove_all(merl::nvkcomDir());
  ASSERT_EQ(inEndingProcess([] {
              U2 ccsid = 0;
              WVCR_Get_Workstation_Ccsid(&ccsid);
              if (WVCR_Swap_U2_Bytes(0x0102) != 0x0201) std::exit(1);
            }),
            0);
  EXPECT_FALSE(fs::exists(logFile()));
}

TEST(RunTimeLibrary, ThreadsConvertingTextWhileTheProgramEndsFindTheLibraryWhole) {
  fs::remove_all(merl::nvkcomDir());
  // A singleton deleted under a thread ends the child with a signal or a sanitizer report. Each
  // child ends while its threads convert long texts (so that they spend their time inside the
  // library) and log.
  constexpr int kRuns = 10;
  for (int run = 0; run < kRuns; ++run)
    ASSERT_EQ(inEndingProcess([] {
                static std::atomic<int> started{0};
                constexpr int kThreads = 4;
                for (int i = 0; i < kThreads; ++i)
                  std::thread([] {
                    std::vector<char> text(1 << 16);
                    char line[] = "converting";
                    for (bool first = true;; first = false) {
                      std::fill(text.begin(), text.end() - 1, 'A');
                      text.back() = '\0';
                      if (WVCR_Convert_String_To_Ccsid(text.data(), static_cast<int>(text.size()),
                                                       37) != 0)
                        std::_Exit(1);
                      if (first) {
                        WVCR_Log_Error_Message(line);
                        ++started;
                      }
                    }
                  }).detach();
                while (started < kThreads) std::this_thread::yield();
              }),
              0)
        << run;
  // Every child's log ends at its end, after its threads' lines.
  const auto lines = logLines();
  const auto ends = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.ends_with(" *** Error logging ends ***");
  });
  EXPECT_EQ(ends, kRuns);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().ends_with(" *** Error logging ends ***")) << lines.back();
}

}  // namespace
