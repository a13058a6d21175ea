// Feedback connections end to end: the program KTXCTCPD as a process, feedback jobs of the
// simulated host (in this process, and as the hostsim program) connecting to it, stand-ins for
// KTXWLX40 and a local command on PATH that record how they were started, and the launcher
// KTXCMSGP beside the daemon, which calls the recording tool library KTXCACK there.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hostsim/host/host_sim.h"
#include "platform/base/merl_home.h"
#include "platform/testing/command_process.h"
#include "platform/testing/daemon_trace.h"
#include "platform/testing/free_port.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"

namespace {

namespace fs = std::filesystem;
using merl::hostsim::FeedbackEnd;
using merl::hostsim::FeedbackOptions;
using merl::testing::CommandProcess;
using merl::testing::ScopedEnv;
using Strings = std::vector<std::string>;

constexpr auto kBound = std::chrono::seconds(20);
constexpr char kThreadEnded[] = "ACK/feedback thread has ended.";

// One start of a stand-in: its arguments (the program's file name first) and descriptors.
struct Start {
  long long started = 0;
  Strings args;
  Strings descriptors;
};

std::string fileText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class FeedbackPath : public ::testing::Test {
 protected:
  void SetUp() override { start({"-Tg"}); }

  // Starts the daemon with the options (and a port of its own) and makes the host.
  void start(Strings args) {
    fs::create_directories(starts_);
    for (const char* tool : {"KTXWLX40", "localtool"})
      fs::create_symlink(merl::programDir() / "merl_record_start", bin_ / tool);
    args.push_back("-P=" + std::to_string(port_));
    daemon_.emplace("KTXCTCPD", args, true);
    ASSERT_TRUE(waitForLine("Waiting for a connection..."));
    hostOptions_.daemonAddress = "127.0.0.1";
    hostOptions_.daemonPort = static_cast<std::uint16_t>(port_);
    host_.emplace(hostOptions_);
  }

  // Reads the daemon's output until a line holds the text `count` times in all; false when it
  // did not come in time.
  bool waitForLine(const std::string& text, std::size_t count = 1) {
    auto seen = [&] {
      return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [&](auto& l) {
               return l.find(text) != std::string::npos;
             })) >= count;
    };
    while (!seen()) {
      auto line = daemon_->readLine(kBound);
      if (!line) return false;
      lines_.push_back(*line);
    }
    return true;
  }

  // Runs a feedback job to its end and the daemon's thread for it; the starts it caused, in
  // order.
  std::vector<Start> feedback(FeedbackOptions options) {
    fs::remove_all(starts_);
    fs::create_directories(starts_);
    if (options.alias.empty()) options.alias = "MYSRV";
    auto& job = host_->startFeedback(options);
    EXPECT_TRUE(job.waitForEnd(kBound));
    EXPECT_EQ(job.end(), FeedbackEnd::kDelivered) << job.endLine();
    EXPECT_TRUE(waitForLine(kThreadEnded, ++connections_));
    return starts();
  }

  std::vector<Start> starts() const {
    std::vector<Start> result;
    for (const auto& entry : fs::directory_iterator(starts_)) {
      std::ifstream in(entry.path());
      Start start;
      for (std::string line; std::getline(in, line);) {
        if (line.rfind("arg ", 0) == 0) start.args.push_back(line.substr(4));
        if (line.rfind("fd ", 0) == 0) start.descriptors.push_back(line.substr(3));
        if (line.rfind("started ", 0) == 0) start.started = std::stoll(line.substr(8));
      }
      if (!start.args.empty()) start.args[0] = fs::path(start.args[0]).filename();
      result.push_back(start);
    }
    std::sort(result.begin(), result.end(),
              [](const Start& a, const Start& b) { return a.started < b.started; });
    return result;
  }

  Strings trace(const std::string& function) const {
    return merl::testing::traceTexts(lines_, function);
  }

  const fs::path dir_ = merl::testing::freshTestDirectory("feedback-");
  const fs::path bin_ = (fs::create_directories(dir_ / "bin"), dir_ / "bin");
  const fs::path starts_ = dir_ / "starts";
  // MERLTMPDIR holds blanks: the list file's name stays one argument of the list command.
  const fs::path files_ = (fs::create_directories(dir_ / "list files"), dir_ / "list files");
  ScopedEnv path_{"PATH", (bin_.string() + ":" + getenv("PATH")).c_str()};
  ScopedEnv recordDir_{"MERL_RECORD_DIR", starts_.c_str()};
  ScopedEnv tmpDir_{"MERLTMPDIR", files_.c_str()};
  const int port_ = freePort();
  std::optional<CommandProcess> daemon_;
  Strings lines_;
  merl::hostsim::HostSimOptions hostOptions_;
  std::optional<merl::hostsim::HostSim> host_;
  std::size_t connections_ = 0;
};

// The list command's arguments for a list file; the file's lines.
Strings listCommand(const Start& start, Strings& listLines) {
  Strings args = start.args;
  if (args.size() == 8 && args[6] == " ") {
    std::istringstream in(fileText(args[7]));
    for (std::string line; std::getline(in, line);) listLines.push_back(line);
    args[7] = "LIST";
  }
  return args;
}

TEST_F(FeedbackPath, RecordStreamsBecomeListsMessagesAndCommandsInOrder) {
  const std::string longMessage(600, 'm');
  const std::string longRecord = "*" + std::string(2099, 'r');
  const Strings wlx = {"KTXWLX40", "/MERL", "/C", "MERL", "D", "MYSRV"};
  auto message = [&](const std::string& text) {
    Strings args = wlx;
    args.insert(args.end(), {text, " "});
    return args;
  };
  Strings list = wlx;
  list.insert(list.end(), {" ", "LIST"});
  struct Case {
    const char* what;
    bool notify;
    Strings records;
    std::vector<Strings> commands;  // the list file's name as LIST
    Strings listLines;
  };
  const Case cases[] = {
      {"first and empty record only", true, {}, {}, {}},
      {"notify N, two messages",
       false,
       {">Error one", ">  Error two  "},
       {message("Error one"), message("Error two"), list},
       {}},
      {"notify Y with an error message",
       true,
       {")Info first", "> Bad"},
       {message("Info first"),
        message("Bad"),
        list,
        {"KTXCACK", "HSRV", "2116", "MYSRV", "Info first"}},
       {}},
      {"information messages only",
       true,
       {")Done"},
       {message("Done"), list, {"KTXCACK", "HSRV", "2135", "MYSRV", "Done"}},
       {}},
      {"after command, last one wins",
       true,
       {"%first", "*line", "%second"},
       {list, {"KTXWLX40", "/MERL", "<MYSRV>second", "/E"}},
       {"line"}},
      {"list lines by their first character",
       false,
       {"*ABC", "ABC", "<XYZ", "  *padded\t"},
       {list},
       {"ABC", "BC", "XYZ", "padded"}},
      // Each local record runs its own words once; the list file shows the texts joined.
      {"a local command runs once, for its own record, and no notification follows",
       true,
       {"<local>localtool a", "*list line", ")Done", "<LOCAL> localtool b"},
       {{"localtool", "a"}, message("Done"), {"localtool", "b"}, list},
       {"localtool a", "list line", "localtool a localtool b"}},
      {"a message before the local command is not part of it",
       true,
       {">Compile failed", "<LOCAL>localtool x y", ")Done"},
       {message("Compile failed"), {"localtool", "x", "y"}, message("Done"), list},
       {"localtool x y"}},
      {"a message is cut at 492 characters",
       false,
       {">" + longMessage},
       {message(longMessage.substr(0, 492)), list},
       {}},
      {"a record is cut at 2,048 bytes", false, {longRecord}, {list}, {longRecord.substr(1, 2047)}},
      {"host text is one argument, whatever quotes it holds",
       false,
       {")\"$(touch injected)\"; touch injected", ">x\" \"/C\" \"MERL Q\" \"",
        "%after\" \"/C\" \"x"},
       {message("\"$(touch injected)\"; touch injected"),
        message("x\" \"/C\" \"MERL Q\" \""),
        list,
        {"KTXWLX40", "/MERL", "<MYSRV>after\" \"/C\" \"x", "/E"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FeedbackOptions options;
    options.notify = c.notify;
    options.records = c.records;
    Strings listLines;
    std::vector<Strings> commands;
    for (const Start& start : feedback(options)) {
      commands.push_back(listCommand(start, listLines));
      // Nothing of the daemon's reaches a started program: no socket, no file.
      for (const auto& descriptor : start.descriptors)
        EXPECT_LE(std::stoi(descriptor), 2) << descriptor;
    }
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(listLines, c.listLines);
  }
  EXPECT_FALSE(fs::exists("injected"));
  // Every stream but the first made one list file, which the daemon left in place.
  EXPECT_EQ(std::distance(fs::directory_iterator(files_), fs::directory_iterator()),
            static_cast<long>(std::size(cases)) - 1);
  const Strings ended = trace("TcpACKServer");
  EXPECT_EQ(std::count(ended.begin(), ended.end(), "ACK/feedback processing completed normally."),
            static_cast<long>(std::size(cases)));
}

TEST_F(FeedbackPath, FirstRecordGivesCcsidNotifyAndAliasCutTo31) {
  FeedbackOptions options;
  options.alias = std::string(40, 'A');
  options.jobCcsid = 65535;
  options.notify = true;
  options.records = {")Hi"};
  const std::vector<Start> started = feedback(options);
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[2].args, (Strings{"KTXCACK", "HSRV", "2135", std::string(31, 'A'), "Hi"}));
  EXPECT_EQ(trace("AckMain"), (Strings{"Starting.", "Host codepage is -1.", "Notify flag is 1.",
                                       "Alias name is " + std::string(31, 'A') + "."}));
}

TEST_F(FeedbackPath, FailuresEndTheStreamWithoutEndActions) {
  host_->faults().add("job=EMPTY first-record=empty");
  host_->faults().add("job=DROPPED drop-after=2");
  FeedbackOptions empty;
  empty.alias = "EMPTY";
  empty.records = {"*never"};
  EXPECT_TRUE(feedback(empty).empty());
  EXPECT_EQ(trace("AckMain"), (Strings{"Starting.", "First feedback record is empty."}));

  // The first record and one message go out, then the job closes: the message was shown, but
  // neither the list nor the notification follows.
  FeedbackOptions dropped;
  dropped.alias = "DROPPED";
  dropped.notify = true;
  dropped.records = {">Shown", "*listed"};
  auto& job = host_->startFeedback(dropped);
  ASSERT_TRUE(job.waitForEnd(kBound));
  EXPECT_EQ(job.end(), FeedbackEnd::kFault);
  ASSERT_TRUE(waitForLine(kThreadEnded, 2));
  const std::vector<Start> started = starts();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].args[6], "Shown");
  const Strings main = trace("AckMain");
  ASSERT_FALSE(main.empty());
  EXPECT_EQ(main.back().rfind("Receive of feedback data from ", 0), 0u) << main.back();
  const Strings ended = trace("TcpACKServer");
  EXPECT_EQ(std::count(ended.begin(), ended.end(), "ACK/feedback processing failed."), 2);
}

TEST_F(FeedbackPath, HostsimProgramSendsTheRecordsOfItsFile) {
  const fs::path records = dir_ / "records.txt";
  std::ofstream(records) << ">Compile failed\r\n)x\" \"/C\" \"MERL Q\" \"\n*line 1\n";
  CommandProcess job("hostsim",
                     {"--feedback", "PROGSRV", "--daemon", "127.0.0.1:" + std::to_string(port_),
                      "--notify", "Y", "--records", records.string(), "--job-ccsid", "273"});
  const auto line = job.readLine(kBound);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "FEEDBACK PROGSRV: delivered 5 records");
  EXPECT_EQ(job.wait(kBound), 0);
  ASSERT_TRUE(waitForLine(kThreadEnded));
  const std::vector<Start> started = starts();
  ASSERT_EQ(started.size(), 4u);
  // The quotes of host text neither end its argument nor add one.
  EXPECT_EQ(started[1].args, (Strings{"KTXWLX40", "/MERL", "/C", "MERL", "D", "PROGSRV",
                                      "x\" \"/C\" \"MERL Q\" \"", " "}));
  EXPECT_EQ(started[3].args, (Strings{"KTXCACK", "HSRV", "2116", "PROGSRV", "Compile failed"}));
  EXPECT_EQ(trace("AckMain")[1], "Host codepage is 273.");
}

// The starts announced in information boxes (shown on standard error without a display), in
// order.
Strings announced(const Strings& lines) {
  Strings commands;
  for (const auto& line : lines) {
    const auto at = line.find("Starting '");
    if (line.rfind("KTX4095I", 0) == 0 && at != std::string::npos)
      commands.push_back(line.substr(at + 10, line.rfind('\'') - at - 10));
  }
  return commands;
}

// The daemon started by each test with the options that show commands.
class ShownCommands : public FeedbackPath {
 protected:
  void SetUp() override {}

  // A stream with a local command and a message, under the options; the commands announced.
  Strings announcedUnder(const Strings& options) {
    start(options);
    FeedbackOptions feedback;
    feedback.records = {"<LOCAL>localtool", ")Note"};
    feedback.notify = true;
    EXPECT_EQ(this->feedback(feedback).size(), 3u);
    return announced(lines_);
  }
};

TEST_F(ShownCommands, UserCommandsUnderR) {
  EXPECT_EQ(announcedUnder({"-Tg", "-R"}), (Strings{"localtool"}));
}

TEST_F(ShownCommands, InternalCommandsUnderRI) {
  const Strings shown = announcedUnder({"-Tg", "-RI"});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "KTXWLX40 /MERL /C MERL D MYSRV \"Note\" \" \"");
  EXPECT_EQ(shown[1].rfind("KTXWLX40 /MERL /C MERL D MYSRV \" \" /", 0), 0u) << shown[1];
}

}  // namespace
