// MERLSRV's command line as a process sees it: help, switches, word counts and the host command
// text of EXEC, with the exit status, the output and the lines of KTXERROR.LOG.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/testing/scoped_env.h"
#include "request/testing/started_daemon.h"
#include "tools/console/tests/merlsrv_run.h"
#include "utility/settings/merl_profile.h"

namespace merl::console {
namespace {

namespace fs = std::filesystem;
using testing::errorLog;
using testing::runMerlsrv;
using Words = std::vector<std::string>;

// MERLSRV starts a daemon when none runs (this program has no host); it must not outlive the run.
[[maybe_unused]] ::testing::Environment* const kEndsStartedDaemon =
    ::testing::AddGlobalTestEnvironment(new request::testing::EndsStartedDaemon);

class MerlsrvScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::freshTmpDir();
    // The help viewer: a stand-in on PATH that records its arguments; programs are started in
    // the installation's SYSTEM directory.
    const fs::path bin = merlHome() / "bin";
    fs::create_directories(bin);
    fs::create_directories(merlHome() / "SYSTEM");
    fs::remove(bin / "DOCVU");
    fs::create_symlink(programDir() / "merl_record_start", bin / "DOCVU");
    record_ = merlHome() / "docvu.record";
    fs::remove(record_);
    recordEnv_.emplace("MERL_RECORD_FILE", record_.c_str());
    pathEnv_.emplace("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str());
  }

  // Whether the help viewer was started with the program's help file.
  bool helpShown() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(record_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::vector<std::string> lines = testing::readLines(record_);
    fs::remove(record_);
    return lines.size() >= 5 && lines[3] == "arg KTXGS600" && lines[4] == "arg MERLSRV";
  }

  fs::path record_;
  std::optional<merl::testing::ScopedEnv> recordEnv_;
  std::optional<merl::testing::ScopedEnv> pathEnv_;
};

TEST_F(MerlsrvScanTest, HelpIsShownAndBeatsEveryScanError) {
  const Words cases[] = {{},
                         {"(", "LOG"},
                         {"-h", "GET"},
                         {"GET", "a", "-?"},
                         {"/x", "-?"},
                         {"?"},
                         {"--help"},
                         {"a", "b", "c", "d", "e", "f", "g", "/H"}};
  for (const Words& words : cases) {
    const auto run = runMerlsrv(words);
    EXPECT_EQ(run.status, 0) << ::testing::PrintToString(words);
    EXPECT_TRUE(run.lines.empty()) << ::testing::PrintToString(words);
    EXPECT_TRUE(helpShown()) << ::testing::PrintToString(words);
  }
  EXPECT_TRUE(errorLog().empty());
}

TEST_F(MerlsrvScanTest, ScanErrorsEndWithTheirMessageAndTwoLogLines) {
  const struct {
    Words words;
    const char* id;
  } cases[] = {
      {{"/x"}, "KTX2048"},                                         // 129: an unknown switch
      {{"-"}, "KTX2048"},                                          // 129
      {{"FETCH", "a"}, "KTX2048"},                                 // 129: an unknown command
      {{"SERVER", "a", "b", "c", "d", "e", "f", "g"}, "KTX2045"},  // 132: eight words
      {{"GET", "a", "b", "c", "d", "e", "f", "-s"}, "KTX2045"},    // 132: no slot for -s
      {{"get", "?"}, "KTX2045"},  // 132: after the command word "?" is an argument word
      {{"PUT", "SRV", "/home/u/x"}, "KTX2045"},  // a path, not a switch; it has no origin: 132
      {{"GET", "a", "b", "c", "d", "e", "f", "/home/u/x"}, "KTX2045"},
  };
  for (const auto& c : cases) {
    testing::freshTmpDir();
    const auto run = runMerlsrv(c.words);
    std::string echo;
    for (const std::string& word : c.words) echo += word + " ";
    EXPECT_EQ(run.status, 1) << echo;
    // What is wrong, then the usage.
    EXPECT_GT(run.lines.size(), 1u) << echo;
    const auto log = errorLog();
    ASSERT_EQ(log.size(), 2u) << echo;
    EXPECT_EQ(log[0], "===> MERLSRV " + echo);
    EXPECT_EQ(log[1].substr(0, 7), c.id) << echo;
    if (!run.lines.empty()) {
      EXPECT_EQ(log[1].substr(7), run.lines[0]) << echo;
    }
  }
}

TEST_F(MerlsrvScanTest, TheHostCommandOfExecHoldsAtMost1023Characters) {
  // Each word of the host command is followed by one blank.
  const auto fits = runMerlsrv({"EXEC", "SRV", std::string(1022, 'X')});
  ASSERT_EQ(errorLog().size(), 2u);
  EXPECT_NE(errorLog()[1].substr(0, 7), "KTX2045");
  testing::freshTmpDir();
  const auto tooLong = runMerlsrv({"EXEC", "SRV", std::string(1000, 'X'), std::string(22, 'Y')});
  EXPECT_EQ(tooLong.status, 1);
  ASSERT_EQ(errorLog().size(), 2u);
  EXPECT_EQ(errorLog()[1].substr(0, 7), "KTX2045");
}

TEST_F(MerlsrvScanTest, NoActiveServerForFirstNamesTheServerAsGiven) {
  const auto run = runMerlsrv({"GET", "*FIRST", "MYLIB/QTXTSRC(M)", (merlHome() / "m").string()});
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(errorLog().size(), 2u);
  EXPECT_EQ(errorLog()[1].substr(0, 7), "KTX2049");
  EXPECT_NE(errorLog()[1].find("\"*FIRST\""), std::string::npos) << errorLog()[1];
}

// MERLTMPDIR set nowhere: the log lies in $MERL_HOME/tmp, made when it is missing; set in the
// environment only, it lies there.
TEST_F(MerlsrvScanTest, TheLogLiesWhereMerlTmpDirIsReadLikeEverywhereElse) {
  MERLProfile(nullptr, "KTXCMERL.INI", 0).removeKey("MERLTMPDIR", "Environment");
  fs::remove_all(merlHome() / "tmp");
  {
    const merl::testing::ScopedEnv unset("MERLTMPDIR", nullptr);
    const auto run = runMerlsrv({"/x"});
    EXPECT_EQ(run.status, 1);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines[0], "MERLSRV: unknown switch \"/x\"");
    EXPECT_EQ(errorLog(), (std::vector<std::string>{"===> MERLSRV /x ", "KTX2048" + run.lines[0]}));
  }
  const fs::path elsewhere = merlHome() / "elsewhere";
  fs::create_directories(elsewhere);
  const merl::testing::ScopedEnv set("MERLTMPDIR", elsewhere.c_str());
  EXPECT_EQ(runMerlsrv({"/y"}).status, 1);
  EXPECT_EQ(testing::readLines(elsewhere / "KTXERROR.LOG").size(), 2u);
}

TEST_F(MerlsrvScanTest, FileSendsTheOutputToTheFileAsTyped) {
  const fs::path out = merlHome() / "Out.txt";
  const auto run = runMerlsrv({"/x", "(", "file=" + out.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.lines.empty());
  const auto written = testing::readLines(out);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ("KTX2048" + written[0], errorLog().at(1));
}

}  // namespace
}  // namespace merl::console
