// The feedback path's command runner in this process: programs started by name from PATH, the
// boxes it shows through a scripted prompt, its trace.

#include "daemon/feedback/command_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "daemon/testing/daemon_output.h"
#include "platform/base/merl_home.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/testing/scripted_logon_prompt.h"

namespace {

namespace fs = std::filesystem;
using merl::daemon::testing::CapturedOutput;
using Strings = std::vector<std::string>;

using merl::testing::waitUntil;

class CommandRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_symlink(merl::programDir() / "merl_record_start", bin_ / "recorder");
  }
  void TearDown() override { merl::daemon::setCommandWait(std::chrono::seconds(30)); }

  std::vector<merl::ui::MessageBox> boxes() const {
    std::vector<merl::ui::MessageBox> result;
    for (const auto& shown : prompt_->shown())
      if (auto* box = std::get_if<merl::ui::MessageBox>(&shown)) result.push_back(*box);
    return result;
  }
  // The arguments of the recorder's one start, once it has recorded.
  Strings recorded() const {
    EXPECT_TRUE(waitUntil([&] { return fs::exists(record_); }));
    std::ifstream in(record_);
    Strings args;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("arg ", 0) == 0) args.push_back(line.substr(4));
    return args;
  }

  const fs::path dir_ = merl::testing::freshTestDirectory("runner-");
  const fs::path bin_ = (fs::create_directories(dir_ / "bin"), dir_ / "bin");
  const fs::path record_ = dir_ / "record";
  merl::testing::ScopedEnv path_{"PATH", (bin_.string() + ":" + getenv("PATH")).c_str()};
  merl::testing::ScopedEnv recordFile_{"MERL_RECORD_FILE", record_.c_str()};
  std::shared_ptr<merl::ui::ScriptedLogonPrompt> prompt_ =
      std::make_shared<merl::ui::ScriptedLogonPrompt>();
  merl::ui::ScopedLogonPrompt scoped_{prompt_};
  CapturedOutput output_{kTraceLevelG};
};

TEST_F(CommandRunner, MissingProgramIsShownWithTheErrorTextAndItsCode) {
  EXPECT_EQ(AckRunCommand(AckCommand::fromLine("  no-such-tool one  "), 0), 0);
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title.rfind("KTX4096E", 0), 0u) << shown[0].title;
  for (const char* part : {"no-such-tool one", "No such file or directory", "0002"})
    EXPECT_NE(shown[0].text.find(part), std::string::npos) << part << " in " << shown[0].text;
  EXPECT_EQ(output_.traceTexts("AckRunCommand"),
            (Strings{"Starting.", "Command: '  no-such-tool one  '",
                     "Command failed (WinRc=2). No such file or directory"}));
}

TEST_F(CommandRunner, LongLineIsAnnouncedCutAndStartedWhole) {
  const std::string argument(91, 'a');
  std::string line = "recorder " + argument + " \"$(touch x)\" ; touch y";
  const std::string display = line.substr(0, 80) + "...";
  EXPECT_EQ(AckRunCommand(AckCommand::fromLine(line), 1), 1);
  EXPECT_EQ(recorded(), (Strings{"recorder", argument, "$(touch x)", ";", "touch", "y"}));
  EXPECT_FALSE(fs::exists("x"));
  EXPECT_FALSE(fs::exists("y"));
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title.rfind("KTX4095I", 0), 0u) << shown[0].title;
  EXPECT_NE(shown[0].text.find("'" + display + "'"), std::string::npos) << shown[0].text;
  EXPECT_EQ(output_.traceTexts("AckRunCommand"), (Strings{"Starting.", "Command: '" + display + "'",
                                                          "Command completed within 30 seconds."}));
}

TEST_F(CommandRunner, BuiltCommandStartsEachElementAsOneArgument) {
  const std::string text = "x\" \"/C\" \"MERL Q\" \"";
  AckCommand command;
  command.word("recorder").word("/C").quoted(text).quoted(" ").quoted("");
  EXPECT_EQ(AckRunCommand(command, 1), 1);
  EXPECT_EQ(recorded(), (Strings{"recorder", "/C", text, " ", ""}));
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("'recorder /C \"" + text + "\" \" \" \"\"'"), std::string::npos)
      << shown[0].text;
}

TEST_F(CommandRunner, ProgramOutlivingTheWaitKeepsRunningAndIsReaped) {
  merl::daemon::setCommandWait(std::chrono::milliseconds(100));
  const fs::path pidFile = dir_ / "pid";
  std::string line = "sh -c \"echo $$ > " + pidFile.string() + ".part && mv " + pidFile.string() +
                     ".part " + pidFile.string() + " && exec sleep 60\"";
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(AckRunCommand(AckCommand::fromLine(line), 0), 1);
  // A runner that waited for the program took its 60 s: a sixth of that tells the two apart,
  // however loaded the machine.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  EXPECT_EQ(output_.traceTexts("AckRunCommand").back(),
            "Command didn't complete within 30 seconds.");
  ASSERT_TRUE(waitUntil([&] { return fs::exists(pidFile); }));
  pid_t pid = 0;
  std::ifstream(pidFile) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_EQ(::kill(pid, 0), 0);  // still running
  ::kill(pid, SIGKILL);
  // Reaped: no zombie is left in the process table.
  EXPECT_TRUE(waitUntil([&] { return !fs::exists("/proc/" + std::to_string(pid)); }));
}

TEST(TcpWinErrorText, GivesTheSystemTextOrSaysThereIsNone) {
  char text[256];
  EXPECT_EQ(TcpWinErrorText(2, text), 1);
  EXPECT_STREQ(text, "No such file or directory");
  EXPECT_EQ(TcpWinErrorText(99999, text), 0);
  EXPECT_STREQ(text, "NO SYSTEM MESSAGE FOR WIN ERROR #99999. RC=0.");
}

}  // namespace
