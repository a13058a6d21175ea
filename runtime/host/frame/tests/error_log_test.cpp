#include "runtime/host/frame/error_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "platform/base/merl_home.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/testing/error_log_file.h"

namespace {

namespace fs = std::filesystem;

// Each test uses its own log object (not the process singleton) over a fresh NVKCOM directory,
// which does not exist until the first write.
class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::remove_all(merl::nvkcomDir()); }
  std::vector<std::string> lines() {
    std::vector<std::string> result;
    std::ifstream in(merl::nvkcomDir() / "GWQCERRS.LOG");
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
};

TEST_F(ErrorLogTest, FirstLineOfAProcessAndTheLineFormat) {
  {
    ErrorLog log;
    EXPECT_EQ(log.logFilePath(), merl::nvkcomDir() / "GWQCERRS.LOG");
    log.write("first");
    log.write("second");
  }
  const auto all = lines();
  ASSERT_EQ(all.size(), 4u);
  // PROGRAM asctime-stamp TEXT, e.g. "host_frame_test Sat Dec 12 10:59:42 2026 first"
  const std::string program = "host_frame_test ";
  const std::size_t stampLength = std::string("Sat Dec 12 10:59:42 2026").size();
  const char* texts[] = {"** Error logging begins **", "first", "second",
                         "*** Error logging ends ***"};
  for (std::size_t i = 0; i < all.size(); ++i) {
    ASSERT_EQ(all[i].rfind(program, 0), 0u) << all[i];
    const std::string stamp = all[i].substr(program.size(), stampLength);
    EXPECT_EQ(stamp[3], ' ');
    EXPECT_EQ(stamp[13], ':');
    EXPECT_EQ(stamp[16], ':');
    EXPECT_EQ(all[i].substr(program.size() + stampLength), std::string(" ") + texts[i]);
  }
}

TEST_F(ErrorLogTest, NothingLoggedWritesNothing) {
  { ErrorLog log; }
  EXPECT_FALSE(fs::exists(merl::nvkcomDir() / "GWQCERRS.LOG"));
}

// A process whose home was removed before it ended (a test's, say) leaves nothing behind.
TEST_F(ErrorLogTest, TheClosingLineDoesNotMakeARemovedLogDirectoryAgain) {
  {
    ErrorLog log;
    log.write("first");
    fs::remove_all(merl::nvkcomDir());
  }
  EXPECT_FALSE(fs::exists(merl::nvkcomDir()));
}

TEST_F(ErrorLogTest, ExceptionsAreLoggedPerLocation) {
  ErrorLog log;
  log.logException(WvccCommException("x", 5));
  WvccCommException located3("x", 5);
  located3.addLocation({"a.cpp", "fa", 1})
      .addLocation({"b.cpp", "fb", 2})
      .addLocation({"c.cpp", "fc", 3});
  log.logException(located3);
  const auto all = lines();
  ASSERT_EQ(all.size(), 5u);
  // The texts are the catalogue's; check the inserts, not the wording.
  EXPECT_NE(all[1].find("WvccCommException"), std::string::npos);
  EXPECT_NE(all[2].find("fa"), std::string::npos);
  EXPECT_NE(all[2].find("a.cpp"), std::string::npos);
  EXPECT_NE(all[3].find("fb"), std::string::npos);
  EXPECT_NE(all[4].find("c.cpp"), std::string::npos);
  EXPECT_NE(all[4].find("3"), std::string::npos);
}

TEST_F(ErrorLogTest, ThreadsAndProcessesWritingAtOnceKeepWholeLines) {
  constexpr int kLines = 200;
  const std::string payload(300, 'p');
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ErrorLog log;
    for (int i = 0; i < kLines; ++i) log.write("child " + payload);
    _exit(0);
  }
  {
    ErrorLog log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < kLines; ++i) log.write("thread " + payload);
      });
    for (auto& thread : threads) thread.join();
  }
  int status = 0;
  waitpid(child, &status, 0);
  int whole = 0;
  for (const auto& line : lines())
    if (line.find(payload) != std::string::npos) {
      EXPECT_EQ(line.size() - line.find(payload), payload.size()) << "mixed line";
      ++whole;
    }
  EXPECT_EQ(whole, 4 * kLines);
}

TEST(ErrorLogHandler, CallsTheHandlerOrAccepts) {
  ErrorLog log;
  char text[] = "CPF0001";
  EXPECT_EQ(log.callMsgHandler(text), 1);
  log.setMsgHandler([](char* message) { return message[0] == 'X' ? 1 : 0; });
  EXPECT_EQ(log.callMsgHandler(text), 0);
  log.setMsgHandler(nullptr);
  EXPECT_EQ(log.callMsgHandler(text), 1);
  log.setLastErrorText("host down");
  EXPECT_EQ(log.lastErrorText(), "host down");
}

}  // namespace
