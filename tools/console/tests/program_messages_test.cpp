// What the programs tell a user who gets something wrong, as real processes: MERLSRV's
// command-line errors (each naming the word or file, then the usage) with their exit status and
// error-log id, its help without a help viewer, the notice when it starts the daemon and the
// server the daemon could not set up, a daemon it starts on a taken port and one that ends at its
// start; KTXCTCPD's unknown option with its option list, and its life without a display, a host
// job connected; hostsim's unknown option.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/testing/loopback_client.h"
#include "hostsim/host/host_sim.h"
#include "platform/base/merl_home.h"
#include "platform/net/hosts_file.h"
#include "platform/testing/command_process.h"
#include "platform/testing/free_port.h"
#include "platform/testing/object_folder_files.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "platform/testing/wait_until.h"
#include "request/ktxcreq.h"
#include "request/testing/daemon_on_a_free_port.h"
#include "request/testing/served_aliases.h"
#include "tools/console/tests/merlsrv_run.h"

namespace {

namespace fs = std::filesystem;
using merl::testing::CommandProcess;
using Strings = std::vector<std::string>;

constexpr auto kBound = std::chrono::seconds(30);
const std::string kUsage = "Usage: MERLSRV command [operand ...] [( option ...]";
const std::string kDaemonStarted = "^started the workstation daemon, pid ";
const std::string kTrayNotShown = "Tray icon 8888 is not shown: there is no notification area.";

// A pattern is text that the line holds; with "^" before it the line begins with it, with "$"
// after it the line ends with it.
bool matches(std::string_view line, std::string_view pattern) {
  const bool atStart = pattern.starts_with('^');
  const bool atEnd = pattern.ends_with('$');
  if (atStart) pattern.remove_prefix(1);
  if (atEnd) pattern.remove_suffix(1);
  if (atStart && atEnd) return line == pattern;
  if (atStart) return line.starts_with(pattern);
  if (atEnd) return line.ends_with(pattern);
  return line.find(pattern) != std::string_view::npos;
}

// A run in progress: its output so far.
struct Running {
  CommandProcess& process;
  Strings& lines;
  // Reads output until a line matches; false when none came in time.
  bool waitFor(const std::string& pattern) {
    for (const auto& line : lines)
      if (matches(line, pattern)) return true;
    while (auto line = process.readLine(kBound)) {
      lines.push_back(*line);
      if (matches(*line, pattern)) return true;
    }
    return false;
  }
};

struct Case {
  std::string name;
  std::string program;
  Strings args = {};
  int status = 0;          // the exit status
  Strings first = {};      // patterns of the first output lines, in order
  Strings later = {};      // patterns of later lines, in this order, others between them
  Strings once = {};       // patterns that exactly one line matches
  Strings never = {};      // patterns that no line matches
  std::string logId = {};  // MERLSRV: the id of the error-log line; empty: no log lines
  std::function<void(Running&)> whileRunning = {};  // what happens before the program ends
};

int exitStatus(CommandProcess& process) {
  const int raw = process.wait(kBound);
  return raw >= 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::size_t matching(const Strings& lines, const std::string& pattern) {
  std::size_t count = 0;
  for (const auto& line : lines) count += matches(line, pattern) ? 1 : 0;
  return count;
}

// The tail of the usage: each command, then the options.
Strings usageLines() {
  return {"^       MERLSRV -h | -? | --help | ?   (help)$",
          "^  SHUTDOWN [server]$",
          "^  GET server ",
          "^  LIST server LIB/FILE[(MEMBER)] ",
          "^  PUT server local-file ",
          "^Options after",
          "NOTAG"};
}

// A daemon with a STRMERL job of the simulated host connected is stopped with /QUIT.
void connectAJobAndQuit(Running& daemon, const std::string& port) {
  ASSERT_TRUE(daemon.waitFor("Waiting for a connection..."));
  CommandProcess job("hostsim", {"--strmerl", "MYSRV", "--daemon", "127.0.0.1:" + port});
  ASSERT_TRUE(daemon.waitFor("Server name 'MYSRV' added."));
  // The window comes after the listener: a /QUIT sent before it is published reaches no daemon.
  ASSERT_TRUE(merl::testing::waitUntil([] { return VDEDaemonProcessId() != 0; }, kBound));
  CommandProcess quit("KTXCTCPD", {"/QUIT"});
  EXPECT_EQ(exitStatus(quit), 0);
  EXPECT_EQ(exitStatus(job), 0);
}

// A daemon-served server whose host nobody serves: the daemon cannot set it up.
constexpr char kUnservedAlias[] = "NOHOST";
void configureAnUnservedAlias() {
  merl::net::writeHostsEntry(kUnservedAlias, "127.0.0.254", 41000);
  fs::create_directories(merl::nvkcomDir());
  std::ofstream(merl::nvkcomDir() / "GWQCTCP.TBL") << kUnservedAlias << "\n";
}

// Stops the daemon of that process id and waits until it has ended.
void stopDaemon(pid_t pid) {
  CommandProcess quit("KTXCTCPD", {"/QUIT"});
  EXPECT_EQ(exitStatus(quit), 0);
  EXPECT_TRUE(merl::testing::waitUntil([&] { return ::kill(pid, 0) != 0; }, kBound))
      << "the daemon " << pid << " did not end";
}

// MERLSRV starts the daemon for a transfer; once MERLSRV has ended (its output with it: the
// daemon does not hold it), the daemon it named is stopped again.
void stopTheStartedDaemon(Running& merlsrv) {
  ASSERT_TRUE(merlsrv.waitFor(kDaemonStarted));
  const std::string line = merlsrv.lines.front();
  const std::string digits = line.substr(std::string_view(kDaemonStarted).size() - 1);
  ASSERT_TRUE(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos)
      << line;
  const pid_t pid = std::stoi(digits);
  EXPECT_EQ(::kill(pid, 0), 0) << "no process " << pid;
  while (auto rest = merlsrv.process.readLine(kBound)) merlsrv.lines.push_back(*rest);
  stopDaemon(pid);
  fs::remove(merl::nvkcomDir() / "GWQCTCP.TBL");
}

// A daemon that MERLSRV started without saying so is stopped once MERLSRV has ended.
void stopADaemonThatRuns(Running& merlsrv) {
  while (auto line = merlsrv.process.readLine(kBound)) merlsrv.lines.push_back(*line);
  if (const auto pid = static_cast<pid_t>(VDEDaemonProcessId()); pid != 0) stopDaemon(pid);
}

// A copy of MERLSRV in a folder of the test's own, beside a KTXCTCPD that runs the daemon on a
// free port: a daemon that this MERLSRV starts does not listen on the workstation's default port.
fs::path merlsrvBesideADaemonOnAFreePort() {
  const fs::path dir = merl::testing::freshTestDirectory("merlsrv-");
  fs::copy_file(merl::programDir() / "MERLSRV", dir / "MERLSRV");
  merl::request::testing::putDaemonOnAFreePort(dir);
  return dir / "MERLSRV";
}

// A copy of MERLSRV in a folder of the test's own, beside a KTXCTCPD that runs the daemon with
// `options`: the daemon this MERLSRV starts.
fs::path merlsrvBesideADaemonWith(const Strings& options) {
  const fs::path dir = merl::testing::freshTestDirectory("merlsrv-");
  fs::copy_file(merl::programDir() / "MERLSRV", dir / "MERLSRV");
  std::ofstream script(dir / "KTXCTCPD");
  script << "#!/bin/sh\nexec '" << (merl::programDir() / "KTXCTCPD").string() << "'";
  for (const std::string& option : options) script << " '" << option << "'";
  script << "\n";
  script.close();
  fs::permissions(dir / "KTXCTCPD", fs::perms::owner_all);
  return dir / "MERLSRV";
}

// A daemon that MERLSRV starts on a port that another program holds says so and serves on: the
// command to the system it serves itself is answered, at once.
TEST(ProgramMessages, ADaemonOnATakenPortServesTheCommand) {
  merl::console::testing::freshTmpDir();
  merl::hostsim::HostSimOptions options;
  options.users = {{"ALICE", "SECRET"}};
  const auto host = merl::hostsim::HostSim::startOnFreeOffset(options);
  merl::request::testing::configureServedAliases(
      {{"SYSD", host->address(), host->portOffset(), "ALICE", "SECRET"}});
  const int taken = merl::daemon::testing::listenOnAFreePort();
  ASSERT_GE(taken, 0);
  const std::string port = std::to_string(merl::daemon::testing::boundPort(taken));
  const fs::path merlsrv = merlsrvBesideADaemonWith({"-P=" + port});
  merl::testing::ScopedEnv libraries("MERL_LIBPATH", merl::programDir().c_str());

  const auto start = std::chrono::steady_clock::now();
  Strings lines;
  CommandProcess process(merlsrv.string(), {"MSG", "SYSD", "CPF9801"}, true);
  Running running{process, lines};
  stopTheStartedDaemon(running);
  EXPECT_EQ(exitStatus(process), 0) << ::testing::PrintToString(lines);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
  EXPECT_EQ(matching(lines, "The object was not found."), 1u) << ::testing::PrintToString(lines);
  ::close(taken);
}

// A daemon that MERLSRV starts and that ends at its start: the command ends at once, saying that
// the daemon ended, with its status and the log that holds its reason, which the daemon wrote.
TEST(ProgramMessages, ACommandWhoseDaemonEndsAtItsStartSaysSo) {
  merl::console::testing::freshTmpDir();
  const fs::path merlsrv = merlsrvBesideADaemonWith({"-P=0"});
  merl::testing::ScopedEnv libraries("MERL_LIBPATH", merl::programDir().c_str());
  const fs::path errors = merl::nvkcomDir() / "GWQCERRS.LOG";

  const auto start = std::chrono::steady_clock::now();
  const auto run =
      merl::console::testing::runMerlsrvAs(merlsrv.string(), {"MSG", "SYSD", "CPF9801"}, true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.lines, Strings{"E The workstation daemon KTXCTCPD ended at its start with status "
                               "255; it wrote why to " +
                               errors.string() + "."});
  EXPECT_EQ(matching(merl::console::testing::readLines(errors),
                     "KTXCTCPD: Command line errors were encountered.$"),
            1u);
  EXPECT_EQ(VDEDaemonProcessId(), 0u);
}

TEST(ProgramMessages, NameWhatIsWrongAndEndWithTheirStatus) {
  const fs::path missing = merl::merlHome() / "no-such-file.txt";
  const fs::path plain = merl::merlHome() / "plain.txt";
  std::ofstream(plain) << "RECORD\n";
  configureAnUnservedAlias();
  const std::string port = std::to_string(freePort());
  // The commands that start the daemon run as this copy.
  const std::string merlsrv = merlsrvBesideADaemonOnAFreePort().string();
  merl::testing::ScopedEnv libraries("MERL_LIBPATH", merl::programDir().c_str());

  // A command-line error of MERLSRV: the line naming what is wrong, then the usage; status 1.
  const auto usageError = [](std::string name, Strings args, const std::string& line,
                             std::string logId) {
    return Case{.name = std::move(name),
                .program = "MERLSRV",
                .args = std::move(args),
                .status = 1,
                .first = {"^" + line + "$", "^" + kUsage + "$"},
                .later = usageLines(),
                .logId = std::move(logId)};
  };
  const std::string noOrigin =
      "\" does not record the host member it came from: name the member after it";
  const Case cases[] = {
      usageError("BadSwitch", {"/x"}, "MERLSRV: unknown switch \"/x\"", "KTX2048"),
      usageError("HelpWord", {"HELP"}, "MERLSRV: unknown command \"HELP\"", "KTX2048"),
      usageError("UnknownCommand", {"FOO", "a"}, "MERLSRV: unknown command \"FOO\"", "KTX2048"),
      usageError("GetWithTwoWords", {"GET", "SRV"},
                 "MERLSRV: too few operands for GET: 1 given, 2 to 5 wanted", "KTX2045"),
      usageError("PutWithTwoWords", {"put", "SRV"},
                 "MERLSRV: too few operands for PUT: 1 given, 2 to 5 wanted", "KTX2045"),
      usageError("ServerWithAnOperand", {"SERVER", "a"},
                 "MERLSRV: too many operands for SERVER: 1 given, none wanted", "KTX2045"),
      usageError("PutOfAMissingFile", {"PUT", "SRV", missing.string()},
                 "MERLSRV: the local file \"" + missing.string() + "\" does not exist", "KTX2045"),
      usageError("PutOfAFileWithoutOrigin", {"PUT", "SRV", plain.string()},
                 "MERLSRV: the local file \"" + plain.string() + noOrigin, "KTX2045"),
      // No help viewer on this workstation: the usage takes its place.
      {.name = "HelpWithoutAViewer",
       .program = "MERLSRV",
       .args = {"-h"},
       .status = 0,
       .first = {"^" + kUsage + "$"},
       .later = usageLines()},
      {.name = "DoubleDashHelp",
       .program = "MERLSRV",
       .args = {"--help"},
       .status = 0,
       .first = {"^" + kUsage + "$"},
       .later = usageLines()},
      // A named server is not active when none is: a failure, which names the server.
      {.name = "ShutdownOfAServerThatIsNotActive",
       .program = merlsrv,
       .args = {"SHUTDOWN", "NOSUCH"},
       .status = 1,
       .first = {"^E The host server \"NOSUCH\" is not active.$"},
       .logId = "KTX2049",
       .whileRunning = stopADaemonThatRuns},
      {.name = "StartsTheDaemonThatCannotSetTheServerUp",
       .program = merlsrv,
       .args = {"GET", kUnservedAlias, "MYLIB/QTXTSRC(M)", plain.string()},
       .status = 1,
       .first = {kDaemonStarted, "^E The daemon did not set up the server \"NOHOST\".$",
                 "^The sign-on was cancelled or refused: check the logon entry.$"},
       .never = {"^Usage"},
       .logId = "KTX2134",
       .whileRunning = stopTheStartedDaemon},
      // Without an active host server EXEC has no server for "*FIRST"; the daemon it started
      // knows none.
      {.name = "ExecWithoutAnActiveServer",
       .program = merlsrv,
       .args = {"EXEC", "*FIRST", "DSPLIB", "MYLIB", "(", "LOG"},
       .status = 1,
       .first = {kDaemonStarted, "^E The host server \"*FIRST\" is not active.$"},
       .logId = "KTX2049",
       .whileRunning = stopTheStartedDaemon},
      {.name = "DaemonUnknownOption",
       .program = "KTXCTCPD",
       .args = {"--bogus"},
       .status = 255,
       .first = {"^KTX4010 - MERL Daemon: Command line parameter '--bogus' is not recognized.$"},
       .later = {"^  -P=port ", "^  -Tg ", "^  /QUIT "}},
      // Without a display there is no notification area, which the daemon says once; a host job
      // that the stop ends is de-registered once, without a failure.
      {.name = "DaemonWithoutDisplay",
       .program = "KTXCTCPD",
       .args = {"-Tg", "-P=" + port},
       .status = 0,
       .later = {"main.....................: Done.$"},
       .once = {kTrayNotShown, "SrvRegister..............: SMS de-registration Rc=0.$",
                "TcpEndServers............: SMS de-registration Rc=0.$"},
       .never = {"de-registration Rc=-", "tray icon 8888 added", "tray icon 8888 deleted"},
       .whileRunning = [&port](Running& daemon) { connectAJobAndQuit(daemon, port); }},
      {.name = "HostsimUnknownOption",
       .program = "hostsim",
       .args = {"--bogus"},
       .status = 2,
       .first = {"^hostsim: unknown option '--bogus'$"}},
      {.name = "HostsimUnknownOptionWithAValue",
       .program = "hostsim",
       .args = {"--bogus", "x"},
       .status = 2,
       .first = {"^hostsim: unknown option '--bogus'$"}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    merl::console::testing::freshTmpDir();
    ASSERT_EQ(VDEDaemonProcessId(), 0u) << "a daemon runs already";
    Strings lines;
    CommandProcess process(c.program, c.args, true);
    Running running{process, lines};
    if (c.whileRunning) c.whileRunning(running);
    while (auto line = process.readLine(kBound)) lines.push_back(*line);
    EXPECT_EQ(exitStatus(process), c.status);
    const std::string output = ::testing::PrintToString(lines);

    ASSERT_GE(lines.size(), c.first.size()) << output;
    for (std::size_t i = 0; i < c.first.size(); ++i)
      EXPECT_TRUE(matches(lines[i], c.first[i])) << c.first[i] << output;
    std::size_t at = c.first.size();
    for (const std::string& pattern : c.later) {
      while (at < lines.size() && !matches(lines[at], pattern)) ++at;
      EXPECT_LT(at, lines.size()) << pattern << " not in order" << output;
    }
    for (const std::string& pattern : c.once)
      EXPECT_EQ(matching(lines, pattern), 1u) << pattern << output;
    for (const std::string& pattern : c.never)
      EXPECT_EQ(matching(lines, pattern), 0u) << pattern << output;

    const Strings log = merl::console::testing::errorLog();
    if (c.logId.empty()) {
      EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
    } else {
      ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
      EXPECT_EQ(log[1].substr(0, 7), c.logId) << log[1];
    }
  }
}

// A folder of named objects that others may reach stops every command before it runs: MERLSRV
// names the folder and what is wrong, and removes nothing there.
TEST(ProgramMessages, MerlsrvRefusesAFolderOfNamedObjectsThatOthersMayReach) {
  for (const mode_t mode : {0777, 0755}) {
    const fs::path dir = merl::merlHome() / "open-objects";
    const std::vector<fs::path> kept = merl::testing::makeFolderWithFiles(dir, mode);
    merl::testing::ScopedEnv objects("MERL_SHM_DIR", dir.c_str());
    // Commands that start no daemon where the folder is taken: that one would listen on the
    // default port.
    for (const Strings& args : {Strings{"SERVER"}, Strings{"HOST", "NOSUCH"}}) {
      const auto run = merl::console::testing::runMerlsrv(args, true);
      EXPECT_EQ(run.status, 1) << args.front();
      ASSERT_EQ(run.lines.size(), 1u) << ::testing::PrintToString(run.lines);
      const std::string& line = run.lines.front();
      EXPECT_TRUE(line.starts_with("MERLSRV: ")) << line;
      EXPECT_TRUE(merl::testing::namesRefusedFolder(line, dir, mode)) << line;
    }
    EXPECT_EQ(merl::testing::missingFiles(kept), Strings{});
  }
}

// A temporary folder that is missing is made, for the user alone, and the error log goes there;
// one that cannot be made is named, with the reason, on standard error.
TEST(ProgramMessages, MerlsrvMakesAMissingTemporaryFolderOrSaysWhereTheLogCouldNotGo) {
  const fs::path made = merl::merlHome() / "missing/tmp";
  fs::remove_all(made.parent_path());
  UtilSetEnv("MERLTMPDIR", made.c_str());
  const auto logged = merl::console::testing::runMerlsrv({"HOST", "NOSUCH"}, true);
  EXPECT_EQ(logged.status, 1);
  EXPECT_EQ(logged.lines, Strings{"E The host server \"NOSUCH\" is not active."});
  ASSERT_TRUE(fs::is_directory(made));
  EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
  const Strings log = merl::console::testing::readLines(made / "KTXERROR.LOG");
  ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[1].substr(0, 7), "KTX2049");

  const fs::path plain = merl::merlHome() / "plain-file";
  std::ofstream(plain) << "not a folder\n";
  UtilSetEnv("MERLTMPDIR", (plain / "tmp").c_str());
  const auto unlogged = merl::console::testing::runMerlsrv({"HOST", "NOSUCH"}, true);
  EXPECT_EQ(unlogged.status, 1);
  // Standard output and error in either order.
  Strings lines = unlogged.lines;
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (Strings{"E The host server \"NOSUCH\" is not active.",
                            "MERLSRV: the error log " + (plain / "tmp/KTXERROR.LOG").string() +
                                " cannot be written: Not a directory"}));
  merl::console::testing::freshTmpDir();
}

// The temporary folder set nowhere is $MERL_HOME/tmp: made for the user alone, whatever the
// process's mode mask lets a new folder have.
TEST(ProgramMessages, MerlsrvMakesTheDefaultTemporaryFolderForTheUserAlone) {
  const fs::path made = merl::merlHome() / "tmp";
  fs::remove_all(made);
  UtilSetEnv("MERLTMPDIR", "");
  merl::testing::ScopedEnv unset("MERLTMPDIR", nullptr);
  const mode_t mask = ::umask(022);
  const auto logged = merl::console::testing::runMerlsrv({"HOST", "NOSUCH"}, true);
  ::umask(mask);
  EXPECT_EQ(logged.status, 1);
  ASSERT_TRUE(fs::is_directory(made));
  EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(merl::console::testing::readLines(made / "KTXERROR.LOG").size(), 2u);
  merl::console::testing::freshTmpDir();
}

}  // namespace
