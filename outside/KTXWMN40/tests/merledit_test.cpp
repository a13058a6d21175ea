// MERLEDIT as a process with the recording extension: its set-up, the "/C" command, its script
// and its end, as the transcript shows them; and MERLEDIT as the request library starts it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "request/services/host_commands/cmd_window_server.h"
#include "request/streams/local/local_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using merl::testing::ScopedEnv;

class MerleditTest : public ::testing::Test {
 protected:
  // Runs MERLEDIT with the arguments and the script, its standard error going to errors(); its
  // exit status (-1 when it did not end normally).
  int run(std::vector<std::string> args, const std::string& script) {
    std::ofstream(script_) << script;
    args.insert(args.begin(), editor_.string());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // What the last run wrote to its standard error.
  std::string errors() const {
    std::ifstream in(errorFile_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::vector<std::string> transcript() const {
    std::vector<std::string> lines;
    std::ifstream file(transcriptFile_);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  // Waits until `count` editors started by others have ended (their reason-3 lines).
  std::vector<std::string> transcriptOfEnded(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      std::vector<std::string> lines = transcript();
      const auto ended = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("\"reason\":3") != std::string::npos;
      });
      if (static_cast<std::size_t>(ended) >= count || std::chrono::steady_clock::now() > deadline)
        return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  const fs::path dir_ = merl::testing::freshTestDirectory("merledit-");
  const fs::path editor_ = merl::programDir() / "editor" / "MERLEDIT";
  const fs::path transcriptFile_ = dir_ / "transcript.jsonl";
  const fs::path script_ = dir_ / "script";
  const fs::path errorFile_ = dir_ / "stderr";
  ScopedEnv extension_{"MERLEDIT_EXTENSION",
                       (merl::programDir() / "libmerl_recording_extension.so").c_str()};
  ScopedEnv transcriptEnv_{"MERLEDIT_TRANSCRIPT", transcriptFile_.c_str()};
  ScopedEnv scriptEnv_{"MERLEDIT_SCRIPT", script_.c_str()};
  ScopedEnv ui_{"MERL_UI", "headless"};
};

std::string command(const std::string& command, const std::string& parameter, int result,
                    int nesting, long element = 0) {
  return "{\"command\":\"" + command + "\",\"parameter\":\"" + parameter +
         "\",\"element\":" + std::to_string(element) + ",\"result\":" + std::to_string(result) +
         ",\"nesting\":" + std::to_string(nesting) + "}";
}
std::string extension(const std::string& text, int result, int nesting, int reason = 2) {
  return "{\"extension\":\"" + text + "\",\"reason\":" + std::to_string(reason) +
         ",\"result\":" + std::to_string(result) + ",\"nesting\":" + std::to_string(nesting) + "}";
}

TEST_F(MerleditTest, TheTranscriptShowsEveryCommandNestedCallBoxAndResult) {
  const std::string doc = (dir_ / "doc.txt").string();
  std::ofstream(doc) << "one\ntwo\n";
  const std::string script = "LXKDIT LX " + doc +
                             " /NFL /DT RPG\n"
                             "MERL E SUBMIT NONE SYNCH|\"Loading member\" MERL R 7\n"
                             "MERL E MULT|;SET TEXTLIMIT 80;MERL Q TEXTLIMIT\n"
                             "@answer yes\n"
                             "MERL B Replace?\n"
                             "MERL B Unanswered\n"
                             "@result 3 GODOC FIND\n"
                             "GODOC FIND " +
                             doc +
                             "\n"
                             "MERL P MSG posted\n"
                             "SET POPUPINIT MERL R 5\n"
                             "@popup\n"
                             "@line 2\n"
                             "MERL L 1 SET CONTENT|changed\n"
                             "@dump\n";
  ASSERT_EQ(run({"/C", "MERL", "R", "4", "", "a b"}, script), 0);
  const std::vector<std::string> expected = {
      extension("", 0, 0, 1),
      extension("Z INIT", 0, 0),
      command("MERL Z INIT", "", 0, 0),
      extension("R 4 \\\"\\\" \\\"a b\\\"", 4, 0),
      command("MERL R 4 \\\"\\\" \\\"a b\\\"", "", 4, 0),
      command("LXKDIT LX " + doc + " /NFL /DT RPG", "", 0, 0),
      "{\"progress\":\"Loading member\"}",
      extension("R 7", 7, 1),
      command("MERL R 7", "", 7, 2),
      command("SUBMIT NONE SYNCH", "\\\"Loading member\\\" MERL R 7", 7, 1),
      extension("E SUBMIT NONE SYNCH|\\\"Loading member\\\" MERL R 7", 7, 0),
      command("MERL E SUBMIT NONE SYNCH|\\\"Loading member\\\" MERL R 7", "", 7, 0),
      command("SET TEXTLIMIT 80", "", 0, 2),
      command("MSG", "TEXTLIMIT 80", 0, 3),
      extension("Q TEXTLIMIT", 0, 1),
      command("MERL Q TEXTLIMIT", "", 0, 2),
      command("MULT", ";SET TEXTLIMIT 80;MERL Q TEXTLIMIT", 0, 1),
      extension("E MULT|;SET TEXTLIMIT 80;MERL Q TEXTLIMIT", 0, 0),
      command("MERL E MULT|;SET TEXTLIMIT 80;MERL Q TEXTLIMIT", "", 0, 0),
      "{\"box\":\"Recording extension\",\"text\":\"Replace?\",\"resource\":0,\"answer\":\"yes\"}",
      extension("B Replace?", 6, 0),
      command("MERL B Replace?", "", 6, 0),
      "{\"box\":\"Recording extension\",\"text\":\"Unanswered\",\"resource\":0,\"answer\":null}",
      extension("B Unanswered", 7, 0),
      command("MERL B Unanswered", "", 7, 0),
      "{\"command\":\"GODOC FIND " + doc +
          "\",\"parameter\":\"\",\"element\":0,\"result\":3,\"nesting\":0,\"scripted\":true}",
      extension("P MSG posted", 0, 0),
      command("MERL P MSG posted", "", 0, 0),
      command("MSG posted", "", 0, 0),
      command("SET POPUPINIT MERL R 5", "", 0, 0),
      extension("R 5", 5, 0),
      command("MERL R 5", "", 5, 0),
  };
  const std::vector<std::string> lines = transcript();
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
  const std::vector<std::string> end(lines.begin() + static_cast<long>(expected.size()),
                                     lines.end());
  ASSERT_EQ(end.size(), 8u);
  EXPECT_NE(end[0].find("\"command\":\"SET CONTENT\",\"parameter\":\"changed\",\"element\":"),
            std::string::npos);
  EXPECT_EQ(end[1], extension("L 1 SET CONTENT|changed", 0, 0));
  EXPECT_NE(end[3].find("\"lines\":[\"changed\",\"two\"],"), std::string::npos) << end[3];
  EXPECT_NE(end[3].find("\"line\":2,"), std::string::npos) << end[3];
  EXPECT_NE(end[3].find("\"settings\":{\"PROFILE\":\"RPG\",\"TEXTLIMIT\":\"80\"}"),
            std::string::npos)
      << end[3];
  EXPECT_NE(end[4].find("\"menus\":{}"), std::string::npos) << end[4];
  EXPECT_EQ(end[5], extension("C", 0, 0));
  EXPECT_EQ(end[6], command("QUIT", "", 0, 0));
  EXPECT_EQ(end[7], extension("", 0, 0, 3));
  EXPECT_EQ(std::ifstream(doc).rdbuf()->sgetc(), 'o') << "the file is left as it was";
}

TEST_F(MerleditTest, ACrashEndsAtOnceClosingNothing) {
  EXPECT_EQ(run({}, "LXKDIT LX \"\"\n@crash\nMSG never\n"), 3);
  const std::vector<std::string> lines = transcript();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines.back(), command("LXKDIT LX \\\"\\\"", "", 0, 0));
}

TEST_F(MerleditTest, AWrongExtensionEndsTheEditorWithAFailure) {
  ScopedEnv missing("MERLEDIT_EXTENSION", (dir_ / "libnone.so").c_str());
  EXPECT_EQ(run({}, ""), 1);
  EXPECT_TRUE(transcript().empty());
}

TEST_F(MerleditTest, AScriptItCannotReadEndsTheEditorWithAFailure) {
  ScopedEnv missing("MERLEDIT_SCRIPT", (dir_ / "no-such-script").c_str());
  EXPECT_EQ(run({}, ""), 1);
  // The editor still ends its extension in order.
  const std::vector<std::string> lines = transcript();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), extension("", 0, 0, 3));
}

TEST_F(MerleditTest, AFolderAsItsScriptEndsTheEditorWithAFailure) {
  ScopedEnv folder("MERLEDIT_SCRIPT", dir_.c_str());
  EXPECT_EQ(run({}, ""), 1);
  EXPECT_EQ(errors(), "MERLEDIT: the script " + dir_.string() + " is a folder\n");
}

// A MERL_HOME that is a file cannot hold the extension's settings: the editor says so and ends
// before it runs anything.
TEST_F(MerleditTest, AHomeItCannotUseEndsTheEditorWithItsReason) {
  const fs::path file = dir_ / "home-file";
  std::ofstream(file) << "not a folder\n";
  ScopedEnv home("MERL_HOME", file.c_str());
  EXPECT_EQ(run({}, ""), 1);
  EXPECT_EQ(errors().rfind("MERLEDIT: MERL_HOME " + file.string() + " cannot be used: ", 0), 0u)
      << errors();
  EXPECT_TRUE(transcript().empty());
}

// The request library starts the editor by name with "/C MERL D": as the local server does
// for a command's output and as a server's command window does.
TEST_F(MerleditTest, TheRequestLibrarysEditorLinesReachTheExtension) {
  ScopedEnv path("PATH", ((merl::programDir() / "editor").string() + ":" + getenv("PATH")).c_str());
  ScopedEnv tmp("MERLTMPDIR", dir_.c_str());
  std::ofstream(script_) << "";
  merl::request::AdeLocalStartEditor("/src/a b.txt");
  std::vector<std::string> lines = transcriptOfEnded(1);
  EXPECT_NE(std::find(lines.begin(), lines.end(), extension("D LOCAL \\\"/src/a b.txt\\\"", 0, 0)),
            lines.end());

  fs::remove(transcriptFile_);
  {
    CmdWindowServer window("SYS1", "Build log");
    window.logCmdWindow("line one", 0, 0);
    window.showCmdWindow();
  }
  lines = transcriptOfEnded(2);
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), extension("D SYS1 \\\"Build log\\\" \\\" \\\"", 0, 0)),
      lines.end());
  const auto withFile = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("{\"extension\":\"D SYS1 \\\" \\\" ");
  });
  EXPECT_NE(withFile, lines.end());
}

}  // namespace
