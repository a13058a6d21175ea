// The process-wide singletons are made once however many threads reach them first, and stay
// usable while the process ends. A program of its own, so that no singleton exists before the
// threads start.

#include "runtime/host/frame/ddm_global.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/host/frame/error_log.h"
#include "runtime/host/frame/return_code_mapper.h"
#include "runtime/host/translation/translation_manager.h"

namespace {

TEST(DdmGlobal, ThreadsReachingTheSingletonsFirstShareOneOfEach) {
  constexpr int kThreads = 16;
  std::latch start(kThreads);
  std::vector<const void*> logs(kThreads), mappers(kThreads), tables(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      logs[i] = DdmGlobal::errorLog();
      mappers[i] = DdmGlobal::returnCodeMapper();
      tables[i] = DdmGlobal::serverProtocolTable();
    });
  for (auto& thread : threads) thread.join();
  for (const auto* created : {&logs, &mappers, &tables}) {
    const std::set<const void*> distinct(created->begin(), created->end());
    EXPECT_EQ(distinct.size(), 1u);
    EXPECT_NE(*distinct.begin(), nullptr);
  }
}

// Threads that the program does not end hold on to the singletons while static termination runs:
// each child ends while its threads log and convert through the objects they were handed. One
// deleted under them ends the child with a sanitizer report or a signal.
TEST(DdmGlobal, SingletonsStayUsableWhileTheProcessEnds) {
  for (int run = 0; run < 5; ++run) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      static std::atomic<int> started{0};
      constexpr int kThreads = 4;
      for (int i = 0; i < kThreads; ++i)
        std::thread([] {
          ErrorLog* log = DdmGlobal::errorLog();
          TranslationManager* translation = DdmGlobal::translationManager();
          ReturnCodeMapper* mapper = DdmGlobal::returnCodeMapper();
          for (bool first = true;; first = false) {
            std::string text = "AB";
            translation->toCcsid(text, 37);
            if (text != "\xc1\xc2" || mapper->mapCommunicationCode(5) == 0) std::_Exit(1);
            log->write("still here");
            if (first) ++started;
          }
        }).detach();
      while (started < kThreads) std::this_thread::yield();
      std::exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run << ": " << status;
  }
}

}  // namespace
