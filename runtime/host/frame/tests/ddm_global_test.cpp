// The process-wide singletons are made once however many threads reach them first. A program of
// its own, so that no singleton exists before the threads start.

#include "runtime/host/frame/ddm_global.h"

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>
#include <vector>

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

}  // namespace
