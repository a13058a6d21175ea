// Starting programs: a stand-in program records what it was started with.

#include "utility/environment/util_process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/profile/named_profile.h"
#include "platform/testing/wait_until.h"
#include "utility/settings/merl_profile.h"
#include "utility/environment/util_env.h"

namespace {

using merl::testing::waitUntil;

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

struct Record {
  pid_t pid = 0;
  std::string cwd;
  Strings args;
  Strings fdTargets;
  std::vector<int> fdNumbers;
};

class StartProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = merl::merlHome() / ("start-" + std::to_string(counter_++));
    fs::create_directories(root_);
    recordFile_ = root_ / "record.txt";
    setenv("MERL_RECORD_FILE", recordFile_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("MERL_RECORD_FILE");
    MERLProfile root(nullptr, "KTXCMERL.INI", 0);
    if (root.containsKey("MERLINIDIR", "Environment")) root.removeKey("MERLINIDIR", "Environment");
  }

  // The installation directory, with its SYSTEM directory, set in the store.
  fs::path install(const fs::path& dir) {
    fs::create_directories(dir / "SYSTEM");
    UtilSetEnv("MERLINIDIR", (dir.string() + "/").c_str());
    return fs::canonical(dir / "SYSTEM");
  }

  std::optional<Record> awaitRecord() {
    if (!waitUntil([&] { return fs::exists(recordFile_); })) return std::nullopt;
    std::ifstream in(recordFile_);
    Record record;
    std::string line;
    std::getline(in, line);
    record.pid = static_cast<pid_t>(std::stol(line));
    std::getline(in, record.cwd);
    while (std::getline(in, line)) {
      if (line.rfind("arg ", 0) == 0) record.args.push_back(line.substr(4));
      if (line.rfind("fd ", 0) == 0) {
        record.fdNumbers.push_back(std::stoi(line.substr(3)));
        record.fdTargets.push_back(line.substr(line.find(' ', 3) + 1));
      }
    }
    return record;
  }

  static inline int counter_ = 0;
  fs::path root_;
  fs::path recordFile_;
};

TEST_F(StartProcess, ArgumentsDirectoryDescriptorsAndNoZombie) {
  const fs::path system = install(root_ / "install dir");
  // A store kept open while the program starts: its descriptors must not reach the child.
  merl::NamedProfile open("Held Open");
  open.setText("k", "v", "A");

  ASSERT_EQ(UtilStartProcess("merl_record_start", "one \"two words\"  three"), 0);
  auto record = awaitRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->args, (Strings{"merl_record_start", "one", "two words", "three"}));
  EXPECT_EQ(record->cwd, system.string());
  for (const auto& target : record->fdTargets)
    EXPECT_EQ(target.find(merl::merlHome().string()), std::string::npos) << target;

  // Once it has ended, the child is reaped: no zombie is left in the process table.
  const fs::path proc = "/proc/" + std::to_string(record->pid);
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(proc); })) << "child " << record->pid << " left";
}

TEST_F(StartProcess, TheChildHoldsNoDescriptorAboveStandardError) {
  install(root_ / "inst");
  // A cache file and a pipe opened without close-on-exec, as a library of the caller might.
  const fs::path cache = root_ / "cache.dat";
  std::ofstream(cache) << "cached";
  std::FILE* file = std::fopen(cache.c_str(), "r");
  ASSERT_NE(file, nullptr);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);

  ASSERT_EQ(UtilStartProcess("merl_record_start", std::vector<std::string>{"a \"b\" c"}), 0);
  auto record = awaitRecord();
  std::fclose(file);
  ::close(ends[0]);
  ::close(ends[1]);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->args, (Strings{"merl_record_start", "a \"b\" c"}));
  EXPECT_LE(record->fdNumbers.size(), 3u);
  for (int number : record->fdNumbers) EXPECT_LE(number, 2);
}

TEST_F(StartProcess, LongInstallationDirectory) {
  fs::path deep = root_;
  for (int i = 0; i < 8; ++i) deep /= std::string(40, static_cast<char>('a' + i));
  const fs::path system = install(deep);
  ASSERT_GT(system.string().size(), 300u);
  ASSERT_EQ(System("merl_record_start x"), 0);
  auto record = awaitRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->cwd, system.string());
  EXPECT_EQ(record->args, (Strings{"merl_record_start", "x"}));
}

TEST_F(StartProcess, Failures) {
  install(root_ / "inst");
  EXPECT_EQ(UtilStartProcess("merl-no-such-program", ""), ENOENT);
  EXPECT_EQ(UtilStartProcess("", ""), EINVAL);
  EXPECT_EQ(System(nullptr), EINVAL);
  // An installation directory without SYSTEM: the working directory cannot be entered.
  UtilSetEnv("MERLINIDIR", (root_ / "no-install").c_str());
  EXPECT_EQ(UtilStartProcess("merl_record_start", ""), ENOENT);
  // Nothing was started by any of these.
  EXPECT_FALSE(fs::exists(recordFile_));
}

TEST_F(StartProcess, WithoutInstallationDirectoryInTheOneBesideTheLibrary) {
  // The build tree holds share/merl/SYSTEM beside bin/, as an install beside lib/.
  const fs::path system = merl::dataDirBeside(merl::programDir()) / "SYSTEM";
  ASSERT_TRUE(fs::is_directory(system));
  ASSERT_EQ(UtilStartProcess("merl_record_start", ""), 0);
  auto record = awaitRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->cwd, fs::canonical(system).string());
  EXPECT_EQ(record->args, Strings{"merl_record_start"});
}

TEST_F(StartProcess, KnownProgramsByValueFromPath) {
  install(root_ / "inst");
  const fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  fs::create_symlink(merl::programDir() / "merl_record_start", bin / "GWQCTCP");
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

  for (int value : {5, 255}) EXPECT_EQ(UtilStartProcess(static_cast<UtilProcesses>(value)), 0);
  EXPECT_EQ(UtilStartProcess(PROC_GWQCTCP), 0);
  auto record = awaitRecord();
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->args, Strings{"GWQCTCP"});  // the trailing blank adds no argument
}

}  // namespace
