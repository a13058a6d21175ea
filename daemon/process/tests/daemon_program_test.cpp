// The program KTXCTCPD as real processes: stop words, single instance, one-server mode, options
// that fail, a crash, a STRMERL host job of the simulated host connecting, and the monitor of
// configured servers, and a requester's set-up of a configured server against the simulated host.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "daemon/testing/loopback_client.h"
#include "daemon/window/handle_block.h"
#include "hostsim/host/host_sim.h"
#include "platform/base/merl_home.h"
#include "platform/net/hosts_file.h"
#include "platform/testing/command_process.h"
#include "platform/testing/daemon_trace.h"
#include "platform/testing/free_port.h"
#include "platform/testing/object_folder_files.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/wait_until.h"
#include "registry/ktxccdlg.h"
#include "runtime/host/security/security_manager.h"

namespace {

using merl::daemon::handleBlockExists;
using merl::daemon::handleBlockText;
using merl::daemon::kHandleBlockPrefix;
using merl::daemon::kUniqueHandleBlock;
using merl::testing::CommandProcess;
using Strings = std::vector<std::string>;

constexpr auto kBound = std::chrono::seconds(20);

// The exit status of a process that ends by itself; -1 when it did not end normally in time.
int exitStatus(CommandProcess& process) {
  const int status = process.wait(kBound);
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run(const Strings& args) {
  CommandProcess process("KTXCTCPD", args);
  return exitStatus(process);
}

// A daemon process whose output (trace and standard error) is read line by line.
class Daemon {
 public:
  explicit Daemon(const Strings& args) : process_("KTXCTCPD", args, true) {}

  // Reads output until a line holds the text (lines read before count too, since the daemon's
  // threads write in no fixed order); false when none came in time.
  bool waitFor(const std::string& text) {
    for (const auto& line : lines_)
      if (line.find(text) != std::string::npos) return true;
    while (auto line = process_.readLine(kBound)) {
      lines_.push_back(*line);
      if (line->find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The rest of the output once the process has ended, and its exit status.
  int end() {
    while (auto line = process_.readLine(kBound)) lines_.push_back(*line);
    return exitStatus(process_);
  }
  // The texts of the trace lines of a function, in order.
  Strings trace(const std::string& function) const {
    return merl::testing::traceTexts(lines_, function);
  }
  // Ends the process with SIGKILL, as a crash would, and reads the rest of its output.
  void kill() {
    process_.signal(SIGKILL);
    end();
  }
  // Reads output until `count` lines hold one of the texts; false when they did not come in time.
  bool waitForLines(const Strings& texts, std::size_t count) {
    const auto holds = [&](const std::string& line) {
      return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return line.find(text) != std::string::npos;
      });
    };
    std::size_t found = std::count_if(lines_.begin(), lines_.end(), holds);
    while (found < count) {
      auto line = process_.readLine(kBound);
      if (!line) return false;
      lines_.push_back(*line);
      found += holds(*line) ? 1 : 0;
    }
    return true;
  }
  const Strings& lines() const { return lines_; }
  pid_t pid() const { return process_.pid(); }
  // The raw wait status once the process has ended within `bound`; -1 while it runs.
  int endedWithin(std::chrono::milliseconds bound) { return process_.wait(bound); }

 private:
  CommandProcess process_;
  Strings lines_;
};

bool isDecimal(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Waits until the handle block holds a handle: a daemon publishes it right after its window (and
// tray icon) is made, and the block exists a moment before its handle is written.
bool waitForBlock(const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (!isDecimal(handleBlockText(name))) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The files of the folder of named objects and the lines of the run-time library's error log.
bool objectFileExists(const std::string& name) {
  return std::filesystem::exists(std::filesystem::path(std::getenv("MERL_SHM_DIR")) / name);
}
constexpr char kStartClaimFile[] = "%2FSHAREMEM%2FMERLDaemon%2FStarting";

Strings errorLogLines() {
  Strings lines;
  std::ifstream in(merl::nvkcomDir() / "GWQCERRS.LOG");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool holdsLineWith(const Strings& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Replaces the TCP/IP server table at once, so that the daemon never reads half of it.
void writeServerTable(const std::string& text) {
  const std::filesystem::path table = merl::nvkcomDir() / "GWQCTCP.TBL";
  std::filesystem::create_directories(table.parent_path());
  std::ofstream(table.string() + ".new") << text;
  std::filesystem::rename(table.string() + ".new", table);
}

// Waits until a daemon-served server of that name is active with `address` in its entry's
// address field (the configured system name, by which every host call goes), or, with an empty
// address, until no server of that name is active.
bool waitForServer(const char* name, const std::string& address) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  for (;;) {
    const ActTabEntry* entry = SMSDLGactive(name);
    if (address.empty()
            ? entry == nullptr
            : entry != nullptr && entry->xcb.daemonConnected == 1 &&
                  std::string(entry->xcb.address, ::strnlen(entry->xcb.address, 17)) == address)
      return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A simulated host whose user ALICE (password SECRET, current library ALIB) the daemon serves
// itself as the configured system `name`: its hosts line gives the host's ports, the logon file
// the credentials the daemon signs on with, and the server table names it.
std::unique_ptr<merl::hostsim::HostSim> servedSystem(const std::string& name) {
  merl::hostsim::HostSimOptions options;
  options.users = {{"ALICE", "SECRET"}};
  auto host = merl::hostsim::HostSim::startOnFreeOffset(options);
  host->model().createLibrary("ALIB");
  merl::hostsim::UserProfile alice = *host->model().user("ALICE");
  alice.currentLibrary = "ALIB";
  host->model().setUser(alice);
  merl::net::writeHostsEntry(name, host->address(), host->portOffset());
  const std::filesystem::path logon = merl::nvkcomDir() / "GWQCSEC.TXT";
  std::filesystem::create_directories(logon.parent_path());
  std::ofstream(logon) << "DEFINE_USER REMOTE_USER_NAME(ALICE)\n"
                       << "  REMOTE_LOGON_PASSWORD(" << SecurityManager::VDEScramble("SECRET")
                       << ")\n  REMOTE_LOCATION_NAME(" << name << ")\n";
  writeServerTable(name + "\n");
  return host;
}

TEST(DaemonProgram, StopWordsWithoutADaemonEndAtOnce) {
  for (const char* word : {"/quit", "/Stop", "/EXIT"}) EXPECT_EQ(run({word}), 0) << word;
  EXPECT_FALSE(handleBlockExists(kUniqueHandleBlock));
}

// A daemon that ends at its start says why in the error log too (a daemon that a requester
// started has no streams to say it on), and leaves no claim of its start behind.
TEST(DaemonProgram, BadOptionEndsWithMinusOneAndPublishesNothing) {
  EXPECT_EQ(run({"-Tg", "-Q"}), 255);
  EXPECT_EQ(run({"-P=0"}), 255);
  EXPECT_EQ(run({"-Tz"}), 255);
  EXPECT_FALSE(handleBlockExists(kUniqueHandleBlock));
  EXPECT_FALSE(objectFileExists(kStartClaimFile));
  const Strings logged = errorLogLines();
  EXPECT_EQ(
      std::count_if(logged.begin(), logged.end(),
                    [](const std::string& line) {
                      return line.ends_with("KTXCTCPD: Command line errors were encountered.");
                    }),
      2);
  EXPECT_TRUE(holdsLineWith(logged, "KTXCTCPD: Trace option errors were encountered."));
}

TEST(DaemonProgram, StartsOncePublishesItsWindowServesAStrmerlJobAndStopsOnQuit) {
  const std::string port = std::to_string(freePort());
  Daemon daemon({"-Tg", "-P=" + port});
  ASSERT_TRUE(daemon.waitFor("Tray icon 8888 is not shown: there is no notification area."));
  ASSERT_TRUE(daemon.waitFor("Waiting for a connection..."));
  ASSERT_TRUE(waitForBlock(kUniqueHandleBlock));

  // A second normal start finds the block and ends.
  EXPECT_EQ(run({"-P=" + port}), 0);

  // A one-server daemon runs beside it, without listener and without tray icon.
  Daemon abc({"/SERVER", "abc", "-Tg"});
  ASSERT_TRUE(abc.waitFor("Starting daemon window."));
  ASSERT_TRUE(waitForBlock(std::string(kHandleBlockPrefix) + "ABC"));
  EXPECT_NE(handleBlockText(std::string(kHandleBlockPrefix) + "ABC"),
            handleBlockText(kUniqueHandleBlock));
  EXPECT_EQ(run({"/server", "ABC"}), 0);
  abc.kill();
  for (const auto& line : abc.lines()) {
    EXPECT_EQ(line.find("TcpDaemon."), std::string::npos) << line;
    EXPECT_EQ(line.find("Tray icon"), std::string::npos) << line;
  }

  // A STRMERL host job of the simulated host registers its server; the stop shuts it down and
  // the job ends on the end record.
  CommandProcess job("hostsim", {"--strmerl", "MYSRV", "--daemon", "127.0.0.1:" + port});
  ASSERT_TRUE(daemon.waitFor("Connection is for STRMERL request."));
  ASSERT_TRUE(daemon.waitFor("Server name 'MYSRV' added."));

  EXPECT_EQ(run({"/QUIT"}), 0);
  EXPECT_EQ(daemon.end(), 0);
  EXPECT_EQ(exitStatus(job), 0);
  EXPECT_EQ(daemon.trace("main"), (Strings{"Starting.", "Starting daemon window.", "Done."}));
  const Strings ended = daemon.trace("TcpEndServers");
  ASSERT_FALSE(ended.empty());
  EXPECT_EQ(ended.back(), "1 servers ended.");
}

// Five normal daemons started at the same moment on one port: one serves (its window published,
// the port its own), and the other four end with status 0 as a second copy does, before they
// touch the port.
TEST(DaemonProgram, OfFiveStartedAtOnceOneServes) {
  const int port = freePort();
  std::vector<std::unique_ptr<Daemon>> daemons;
  for (int i = 0; i < 5; ++i)
    daemons.push_back(std::make_unique<Daemon>(Strings{"-Tg", "-P=" + std::to_string(port)}));
  ASSERT_TRUE(waitForBlock(kUniqueHandleBlock));
  std::vector<int> statuses(daemons.size(), -1);
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (std::count(statuses.begin(), statuses.end(), -1) > 1 &&
         std::chrono::steady_clock::now() < deadline) {
    for (std::size_t i = 0; i < daemons.size(); ++i)
      if (statuses[i] == -1) statuses[i] = daemons[i]->endedWithin(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(std::count(statuses.begin(), statuses.end(), -1), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 0), 4);
  Daemon& serving = *daemons[std::find(statuses.begin(), statuses.end(), -1) - statuses.begin()];
  ASSERT_TRUE(serving.waitFor("Waiting for a connection..."));
  ASSERT_TRUE(waitForBlock(kUniqueHandleBlock));
  const int client = merl::daemon::testing::connectLoopback(port);
  EXPECT_GE(client, 0) << "nobody listens on the port";
  if (client >= 0) ::close(client);
  EXPECT_EQ(run({"/QUIT"}), 0);
  EXPECT_EQ(serving.end(), 0);
}

// The names of the window sockets in the folder of named objects.
Strings windowSockets() {
  Strings names;
  for (const auto& entry : std::filesystem::directory_iterator(std::getenv("MERL_SHM_DIR")))
    if (entry.path().filename().string().starts_with(".window-"))
      names.push_back(entry.path().filename());
  return names;
}

// A crashed daemon's handle block counts as gone at once; its window socket, which nothing else
// would ever remove, goes when the next daemon starts.
TEST(DaemonProgram, AfterACrashTheBlockIsGoneAndANewDaemonStarts) {
  Strings crashedSockets;
  {
    Daemon crashed({"-P=" + std::to_string(freePort())});
    ASSERT_TRUE(crashed.waitFor("Tray icon 8888 is not shown"));
    ASSERT_TRUE(waitForBlock(kUniqueHandleBlock));
    crashedSockets = windowSockets();
    ASSERT_EQ(crashedSockets.size(), 1u);
    crashed.kill();
  }
  EXPECT_EQ(windowSockets(), crashedSockets) << "left by the crash";
  EXPECT_FALSE(handleBlockExists(kUniqueHandleBlock));
  Daemon daemon({"-P=" + std::to_string(freePort())});
  ASSERT_TRUE(daemon.waitFor("Tray icon 8888 is not shown"));
  EXPECT_TRUE(waitForBlock(kUniqueHandleBlock));
  const Strings sockets = windowSockets();
  EXPECT_EQ(sockets.size(), 1u);
  EXPECT_TRUE(std::find(sockets.begin(), sockets.end(), crashedSockets.front()) == sockets.end())
      << "the crashed daemon's socket is still there";
  EXPECT_EQ(run({"/exit"}), 0);
  EXPECT_EQ(daemon.end(), 0);
  EXPECT_EQ(windowSockets(), Strings{});
}

// The port a test is given stays the test's until the test ends: no other socket binds it (nor
// takes it to connect out), so a test running beside this one cannot start its daemon there;
// the daemon the test starts on it listens there all the same.
TEST(DaemonProgram, AFreePortStaysTheTestsAndItsDaemonListensThere) {
  const int port = freePort();
  const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(other, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const int bound = ::bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(other);
  EXPECT_NE(bound, 0) << "another socket took port " << port;

  Daemon daemon({"-Tg", "-P=" + std::to_string(port)});
  ASSERT_TRUE(daemon.waitFor("Waiting for a connection..."));
  ASSERT_TRUE(waitForBlock(kUniqueHandleBlock));
  const int client = merl::daemon::testing::connectLoopback(port);
  EXPECT_GE(client, 0) << "nobody listens on port " << port;
  if (client >= 0) ::close(client);
  EXPECT_EQ(run({"/QUIT"}), 0);
  EXPECT_EQ(daemon.end(), 0);
}

// A daemon that cannot listen on its port says so, with the port and the reason, on standard
// error, in its trace and in the error log, and serves on without a listener: the system it
// serves itself is set up for a requester. Its stop leaves no claim of its start behind.
TEST(DaemonProgram, ATakenPortIsSaidAndTheDaemonServesOnWithoutAListener) {
  const auto host = servedSystem("SETUPSYS");
  const int taken = merl::daemon::testing::listenOnAFreePort();
  ASSERT_GE(taken, 0);
  const std::string port = std::to_string(merl::daemon::testing::boundPort(taken));
  Daemon daemon({"-Tg", "-P=" + port});
  const std::string said = "cannot listen on port " + port +
                           ": Port address already in use (socket error 10048); serving on "
                           "without host jobs.";
  // On standard error and in the trace.
  ASSERT_TRUE(daemon.waitForLines({said}, 2));
  EXPECT_TRUE(holdsLineWith(daemon.lines(), "KTXCTCPD: " + said));
  ASSERT_TRUE(waitForServer("SETUPSYS", "SETUPSYS"));
  ASSERT_TRUE(waitForBlock(kUniqueHandleBlock));
  EXPECT_TRUE(holdsLineWith(daemon.trace("main"), said));
  EXPECT_TRUE(holdsLineWith(errorLogLines(), "KTXCTCPD: " + said));

  CommandProcess requester("vde_client");
  requester.send("connect SETUPSYS");
  EXPECT_EQ(requester.readLine(kBound), "0");

  EXPECT_EQ(run({"/quit"}), 0);
  EXPECT_EQ(daemon.end(), 0);
  ::close(taken);
  EXPECT_FALSE(objectFileExists(kStartClaimFile));
  std::filesystem::remove(merl::nvkcomDir() / "GWQCTCP.TBL");
}

// A folder of named objects that others may reach is refused before the daemon uses it: the
// daemon names the folder and what is wrong, ends with -1, and removes nothing there.
TEST(DaemonProgram, RefusesAFolderOfNamedObjectsThatOthersMayReach) {
  for (const mode_t mode : {0777, 0755}) {
    const std::filesystem::path dir = merl::merlHome() / "open-objects";
    const std::vector<std::filesystem::path> kept = merl::testing::makeFolderWithFiles(dir, mode);
    merl::testing::ScopedEnv objects("MERL_SHM_DIR", dir.c_str());
    for (const Strings& args : {Strings{"-Tg", "-P=" + std::to_string(freePort())},
                                Strings{"/QUIT"}, Strings{"/SERVER", "ABC"}}) {
      Daemon daemon(args);
      EXPECT_EQ(daemon.end(), 255) << args.front();
      ASSERT_FALSE(daemon.lines().empty()) << args.front();
      const std::string& line = daemon.lines().front();
      EXPECT_TRUE(line.starts_with("KTXCTCPD: ")) << line;
      EXPECT_TRUE(merl::testing::namesRefusedFolder(line, dir, mode)) << line;
    }
    EXPECT_EQ(merl::testing::missingFiles(kept), Strings{});
  }
}

TEST(DaemonProgram, StopWordAmongTheOptionsEndsTheProgram) {
  for (const Strings& args : {Strings{"-Tg", "-stop"}, Strings{"-A", "-eXiT"}})
    EXPECT_EQ(run(args), 0) << args.back();
  EXPECT_FALSE(handleBlockExists(kUniqueHandleBlock));

  // Beside a running daemon the program is a second copy, which ends before its options.
  Daemon daemon({"-P=" + std::to_string(freePort())});
  ASSERT_TRUE(waitForBlock(kUniqueHandleBlock));
  EXPECT_EQ(run({"-Tg", "-stop"}), 0);
  EXPECT_EQ(run({"/quit"}), 0);
  EXPECT_EQ(daemon.end(), 0);
}

// The soft limit of "Max open files" of the process `pid` in /proc; 0 when it cannot be read.
unsigned long long softDescriptorLimit(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (line.starts_with("Max open files")) return std::stoull(line.substr(26));
  }
  return 0;
}

// However low the soft descriptor limit it is started with, the daemon serves with the hard one:
// every host job, requester and window sender takes a descriptor of its own.
TEST(DaemonProgram, ServesWithItsHardDescriptorLimit) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  constexpr rlim_t kLow = 256;
  if (saved.rlim_max <= kLow || saved.rlim_max == RLIM_INFINITY)
    GTEST_SKIP() << "the hard descriptor limit is no higher than the soft one that it raises";
  rlimit low = saved;
  low.rlim_cur = kLow;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  Daemon daemon({"-Tg", "-P=" + std::to_string(freePort())});
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(daemon.waitFor("Waiting for a connection..."));
  ASSERT_TRUE(waitForBlock(kUniqueHandleBlock));
  EXPECT_EQ(softDescriptorLimit(daemon.pid()), saved.rlim_max);
  EXPECT_EQ(run({"/QUIT"}), 0);
  EXPECT_EQ(daemon.end(), 0);
}

// Strangers from loopback that connect without a signature, more than there are slots for
// signatures, while the daemon shows its boxes as windows that nobody closes: each is refused at
// once, and a real STRMERL job gets in.
TEST(DaemonProgram, StrangersDoNotLockTheHostOutWhileBoxesAreShown) {
  constexpr std::size_t kStrangers = 70;
  merl::testing::ScopedEnv ui("MERL_UI", "qt");
  merl::testing::ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  const std::string port = std::to_string(freePort());
  Daemon daemon({"-Tg", "-P=" + port});
  ASSERT_TRUE(daemon.waitFor("Waiting for a connection..."));
  std::vector<int> strangers;
  const std::string zeros(275, '\0');
  for (std::size_t i = 0; i < kStrangers; ++i) {
    const int fd = merl::daemon::testing::connectLoopback(std::stoi(port));
    if (fd >= 0) ::send(fd, zeros.data(), zeros.size(), MSG_NOSIGNAL);
    strangers.push_back(fd);
  }
  // Each stranger is refused (traced) or turned away for want of a slot.
  EXPECT_TRUE(daemon.waitForLines(
      {"Invalid signature message received.", "Unable to receive MERL signature message.",
       "Too many connections await their signature."},
      kStrangers));
  // A box that held the listener would keep the job out for good: it must get in within the
  // bound of waitFor, however long the job itself takes to start on a busy machine.
  CommandProcess job("hostsim", {"--strmerl", "MYSRV", "--daemon", "127.0.0.1:" + port});
  EXPECT_TRUE(daemon.waitFor("Server name 'MYSRV' added."));
  for (int fd : strangers) ::close(fd);
  daemon.kill();
  job.signal(SIGKILL);
  EXPECT_EQ(std::count_if(daemon.lines().begin(), daemon.lines().end(),
                          [](const std::string& line) {
                            return line.find("Too many connections") != std::string::npos;
                          }),
            0);
}

// The command line of a process, its arguments each ended by a zero byte, as every local user
// may read it.
std::string commandLine(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A STRMERL job of the simulated host that signs with these MERL user and password.
std::unique_ptr<CommandProcess> signedJob(const std::string& port, const std::string& server,
                                          const std::string& password) {
  return std::make_unique<CommandProcess>(
      "hostsim", Strings{"--strmerl", server, "--daemon", "127.0.0.1:" + port, "--merl-user",
                         "zq7user", "--merl-password", password});
}

// The required values guard the port: a job with a wrong password is refused, one with the
// right values registers its server.
void expectGuardedBy(Daemon& daemon, const std::string& port) {
  const auto wrong = signedJob(port, "BADSRV", "zq7wrong");
  EXPECT_TRUE(daemon.waitFor("Incorrect MERL password."));
  const auto right = signedJob(port, "GOODSRV", "zq7pass");
  EXPECT_TRUE(daemon.waitFor("Server name 'GOODSRV' added."));
  EXPECT_TRUE(std::none_of(daemon.lines().begin(), daemon.lines().end(), [](const auto& line) {
    return line.find("Server name 'BADSRV' added.") != std::string::npos;
  }));
}

// The values of -Y and -Z leave the command line, which every local user can read, and no trace
// shows the password, not even with every trace level and the dumps on; they still guard the
// port.
TEST(DaemonProgram, RequiredValuesStandNeitherInTheCommandLineNorInTheTrace) {
  const std::string port = std::to_string(freePort());
  Daemon daemon({"-Ta", "-P=" + port, "-Y=zq7user", "-Z=zq7pass"});
  ASSERT_TRUE(daemon.waitFor("Waiting for a connection..."));
  ASSERT_TRUE(waitForBlock(kUniqueHandleBlock));
  const std::string line = commandLine(daemon.pid());
  EXPECT_NE(line.find(std::string("\0-Y\0", 4)), std::string::npos) << line;
  EXPECT_NE(line.find(std::string("\0-Z\0", 4)), std::string::npos) << line;
  EXPECT_EQ(line.find("zq7"), std::string::npos) << line;
  expectGuardedBy(daemon, port);
  EXPECT_EQ(run({"/QUIT"}), 0);
  EXPECT_EQ(daemon.end(), 0);
  for (const auto& traced : daemon.lines()) {
    EXPECT_EQ(traced.find("zq7pass"), std::string::npos) << traced;
    EXPECT_EQ(traced.find("ZQ7PASS"), std::string::npos) << traced;
  }
}

// Writes a file of required values with the mode.
std::filesystem::path valuesFile(const std::string& text, std::filesystem::perms mode) {
  const std::filesystem::path file = merl::merlHome() / "required.values";
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::remove(file);
  std::ofstream(file) << text;
  std::filesystem::permissions(file, mode);
  return file;
}

// The option -F takes the required values from a file of the user's own that nobody else may
// read or write; any other file is refused with a message that names it and what is wrong.
TEST(DaemonProgram, RequiredValuesComeFromAFileOfTheUsersOwnOnly) {
  using std::filesystem::perms;
  const perms ownerOnly = perms::owner_read | perms::owner_write;
  {
    const std::string port = std::to_string(freePort());
    const auto file = valuesFile("-Y=zq7user\n\n/z=zq7pass\r\n", ownerOnly);
    Daemon daemon({"-Tg", "-P=" + port, "-F=" + file.string()});
    ASSERT_TRUE(daemon.waitFor("Waiting for a connection..."));
    ASSERT_TRUE(waitForBlock(kUniqueHandleBlock));
    expectGuardedBy(daemon, port);
    EXPECT_EQ(run({"/QUIT"}), 0);
    EXPECT_EQ(daemon.end(), 0);
  }
  const struct {
    const char* what;
    std::string text;
    perms mode;
    bool otherOwner;
    std::string problem;
  } refused[] = {
      {"others read", "-Z=zq7pass\n", ownerOnly | perms::others_read, false,
       "others may use it (mode 0604); make it 0600"},
      {"group reads", "-Z=zq7pass\n", ownerOnly | perms::group_read, false,
       "others may use it (mode 0640); make it 0600"},
      {"not the user's", "-Z=zq7pass\n", ownerOnly, true, "it belongs to another user"},
      {"another option", "-Z=zq7pass\n-P=4300\n", ownerOnly, false,
       "line 2 is not one of the options -S=, -U=, -Y= and -Z="},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const auto file = valuesFile(c.text, c.mode);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0) << std::strerror(errno);
    }
    Daemon daemon({"-Tg", "-P=" + std::to_string(freePort()), "-F=" + file.string()});
    EXPECT_EQ(daemon.end(), 255);
    const std::string message = "'" + file.string() + "' not used: " + c.problem + ".";
    EXPECT_TRUE(std::any_of(daemon.lines().begin(), daemon.lines().end(), [&](const auto& line) {
      return line.find(message) != std::string::npos;
    })) << message;
  }
  std::filesystem::remove(merl::merlHome() / "required.values");
  Daemon missing({"-Tg", "-P=" + std::to_string(freePort()), "-F=/nonexistent/required.values"});
  EXPECT_EQ(missing.end(), 255);
  EXPECT_TRUE(missing.waitFor("'/nonexistent/required.values' not used: No such file"));
}

// Silent peers, more than there are places for pending signatures, keep no host job out, whether
// they come from another address than the job's or from the job's own: the job, which sends its
// signature at once, takes the place of the oldest silent one of a stranger or of its own address.
TEST(DaemonProgram, SilentPeersKeepNoHostJobOut) {
  constexpr int kSilent = 100;
  for (const char* source : {"127.0.0.2", "127.0.0.1"}) {
    SCOPED_TRACE(source);
    const std::string port = std::to_string(freePort());
    Daemon daemon({"-Tg", "-P=" + port});
    ASSERT_TRUE(daemon.waitFor("Waiting for a connection..."));
    ASSERT_TRUE(waitForBlock(kUniqueHandleBlock));
    struct Silent {
      std::vector<int> fds;
      ~Silent() {
        for (int fd : fds) ::close(fd);
      }
    } silent;
    for (int i = 0; i < kSilent; ++i) {
      silent.fds.push_back(merl::daemon::testing::connectLoopback(std::stoi(port), source));
      ASSERT_GE(silent.fds.back(), 0) << std::strerror(errno);
    }
    ASSERT_TRUE(
        daemon.waitForLines({"Incoming connection accepted from " + std::string(source)}, kSilent));
    CommandProcess job("hostsim", {"--strmerl", "MYSRV", "--daemon", "127.0.0.1:" + port});
    // Timed from the daemon's accept of the job's connection: a loaded machine may take seconds
    // to start a process, which is not the daemon's doing.
    ASSERT_TRUE(daemon.waitForLines({"Incoming connection accepted from "}, kSilent + 1));
    const auto accepted = std::chrono::steady_clock::now();
    EXPECT_TRUE(daemon.waitFor("Server name 'MYSRV' added."));
    // The silent peers would hold it until their time-out of a minute, past the common bound.
    EXPECT_LT(std::chrono::steady_clock::now() - accepted, merl::testing::kWaitBound);
    EXPECT_TRUE(daemon.waitFor("Too many connections await their signature. The oldest from " +
                               std::string(source) + " was ended."));
    EXPECT_EQ(run({"/QUIT"}), 0);
    EXPECT_EQ(daemon.end(), 0);
  }
}

TEST(DaemonProgram, ServesTheConfiguredHostsAndDropsOneThatLeavesTheTable) {
  merl::net::writeHostsEntry("SIMSYS", "127.0.0.1", 0);
  merl::net::writeHostsEntry("OTHERSYS", "127.0.0.2", 0);
  writeServerTable("SIMSYS\n");
  Daemon daemon({"-P=" + std::to_string(freePort())});
  ASSERT_TRUE(waitForServer("SIMSYS", "SIMSYS"));

  writeServerTable("OTHERSYS\n");
  EXPECT_TRUE(waitForServer("OTHERSYS", "OTHERSYS"));
  EXPECT_TRUE(waitForServer("SIMSYS", ""));

  // The passes begin before the window: the quit needs its published handle.
  ASSERT_TRUE(waitForBlock(kUniqueHandleBlock));
  EXPECT_EQ(run({"/quit"}), 0);
  EXPECT_EQ(daemon.end(), 0);
  std::filesystem::remove(merl::nvkcomDir() / "GWQCTCP.TBL");
}

TEST(DaemonProgram, SetsAConfiguredServerUpForARequester) {
  const auto host = servedSystem("SETUPSYS");
  const int port = freePort();
  Daemon daemon({"-P=" + std::to_string(port)});
  ASSERT_TRUE(waitForServer("SETUPSYS", "SETUPSYS"));
  ASSERT_TRUE(waitForBlock(kUniqueHandleBlock));

  CommandProcess requester("vde_client");
  requester.send("connect SETUPSYS");
  EXPECT_EQ(requester.readLine(kBound), "0");
  const ActTabEntry* entry = SMSDLGactive("SETUPSYS");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->xcb.hostCcsid, 37u);
  EXPECT_EQ(entry->xcb.hostClass, 6);
  EXPECT_EQ(std::string(entry->xcb.hostSerial), "ALICE");

  // The host's STRMERL defaults name this workstation and the daemon's port (CCSID 37 bytes).
  const auto defaults = host->userSpaces().get("ALIB", "STRMERL");
  ASSERT_TRUE(defaults);
  ASSERT_EQ(defaults->size(), 284u);
  const std::vector<std::uint8_t> address{0xF1, 0xF2, 0xF7, 0x4B, 0xF0, 0x4B, 0xF0, 0x4B, 0xF1};
  EXPECT_TRUE(std::equal(address.begin(), address.end(), defaults->begin() + 42));
  std::vector<std::uint8_t> portField(6, 0x40);
  const std::string digits = std::to_string(port);
  for (std::size_t i = 0; i < digits.size(); ++i)
    portField[i] = static_cast<std::uint8_t>(0xF0 + (digits[i] - '0'));
  EXPECT_TRUE(std::equal(portField.begin(), portField.end(), defaults->begin() + 82));

  EXPECT_EQ(run({"/quit"}), 0);
  EXPECT_EQ(daemon.end(), 0);
  std::filesystem::remove(merl::nvkcomDir() / "GWQCTCP.TBL");
}

}  // namespace
