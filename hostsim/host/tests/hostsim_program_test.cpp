// The hostsim program as a process: its command line, its ready line, SIGTERM, a taken port.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "hostsim/host/host_sim.h"
#include "hostsim/testing/raw_client.h"
#include "hostsim/testing/scripted_daemon.h"
#include "platform/base/merl_home.h"
#include "platform/net/hosts_file.h"

extern char** environ;

namespace merl::hostsim::testing {
namespace {

// A started hostsim with its standard output read through a pipe.
class Process {
 public:
  explicit Process(std::vector<std::string> args) {
    args.insert(args.begin(), (programDir() / "hostsim").string());
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int err = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    fd_ = out[0];
    if (err != 0) throw std::runtime_error("cannot start hostsim");
  }
  ~Process() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(fd_);
  }

  // Standard output up to end-of-file, or up to `line` when given.
  std::string readOutput(const std::string& line = {}) {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (!line.empty() && text.find(line + "\n") != std::string::npos) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
  }

  // The exit status, waiting at most 20 s; -1 when it did not end.
  int wait() {
    for (int i = 0; i < 2000; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ::usleep(10000);
    }
    return -1;
  }

  void signal(int sig) { ::kill(pid_, sig); }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

TEST(HostsimProgram, HelpAndWrongArguments) {
  Process help({"--help"});
  std::string text = help.readOutput();
  EXPECT_EQ(help.wait(), 0);
  for (const char* word :
       {"--listen",   "--port-offset", "--data",      "--user",        "--ccsid",
        "--log",      "hostsim ready", "SIGTERM",     "8476",          "8470",
        "8475",       "8490",          "GWQCROCW",    "446",           "GWQCDDMW",
        "server=ddm", "value=",        "GWQCREDI",    "--strmerl",     "--daemon",
        "--job-user", "--release",     "--job-ccsid", "--interactive", "job=",
        "--feedback", "--notify",      "--records",   "FEEDBACK",      "first-record=empty"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--listen", "127.0.0.1", "--port-offset", "5"},
        {"--listen", "localhost", "--port-offset", "5", "--data", "x"},
        {"--listen", "127.0.0.1", "--port-offset", "70000", "--data", "x"},
        {"--listen", "127.0.0.1", "--port-offset", "5", "--data", "x", "--user", "NOPASSWORD"},
        {"--listen", "127.0.0.1", "--port-offset", "5", "--data", "x", "--ccsid", "1208"},
        {"--listen", "127.0.0.1", "--port-offset", "5", "--data", "x", "--colour", "red"},
        {"--strmerl", "SRV1"},
        {"--strmerl", "TOOLONGNAME", "--daemon", "127.0.0.1:4200"},
        {"--strmerl", "SRV1", "--daemon", "127.0.0.1"},
        {"--strmerl", "SRV1", "--daemon", "127.0.0.1:70000"},
        {"--strmerl", "SRV1", "--daemon", "127.0.0.1:4200", "--release", "10.0.0"},
        {"--strmerl", "SRV1", "--daemon", "127.0.0.1:4200", "--job-ccsid", "1208"},
        {"--daemon", "127.0.0.1:4200", "--strmerl", "SRV1:"},
        {"--daemon", "127.0.0.1:4200", "--strmerl", "SRV1:BOB:1208"},
        {"--feedback", "MYSRV"},
        {"--feedback", "", "--daemon", "127.0.0.1:4200"},
        {"--feedback", "MYSRV", "--daemon", "127.0.0.1:4200", "--notify", "yes"},
        {"--feedback", "MYSRV", "--daemon", "127.0.0.1:4200", "--records", "/no/such/file"},
        {"--daemon", "127.0.0.1:4200"}}) {
    Process p(args);
    EXPECT_EQ(p.wait(), 2) << args.back();
  }
}

TEST(HostsimProgram, ServesUntilSigterm) {
  std::filesystem::path data = merlHome() / "host";
  std::filesystem::path log = merlHome() / "hostsim.log";
  std::mt19937 engine{std::random_device{}()};
  for (int attempt = 0; attempt < 20; ++attempt) {
    int offset = std::uniform_int_distribution<int>(1000, 56000)(engine);
    // A second --listen: every server is also reached at that address (and at no other).
    Process p({"--listen", "127.0.0.1", "--listen", "127.0.0.2", "--port-offset",
               std::to_string(offset), "--data", data.string(), "--user", "alice:secret", "--ccsid",
               "273", "--log", log.string()});
    std::string out = p.readOutput("hostsim ready");
    if (out.find("hostsim ready\n") == std::string::npos) {
      ASSERT_EQ(p.wait(), 3) << out;  // a port was taken: try another offset
      continue;
    }
    RawClient c(static_cast<std::uint16_t>(8475 + offset));
    Bytes reply = signOn(c, 0xE008, "ALICE", "SECRET");
    EXPECT_EQ(Bytes(reply.begin() + 20, reply.end()), hex("0000 0000"));
    Bytes attributes = c.exchange(
        hex("00000022 0000 e008 00000000 00000001 000e 1001 00000025 f2f9f2f4 00000001 0000"));
    EXPECT_EQ(Bytes(attributes.begin() + 22, attributes.begin() + 26), hex("00000111"));  // 273
    for (std::uint16_t standardPort : {8476, 8470, 8475, 446, 8490})
      EXPECT_NO_THROW(RawClient(static_cast<std::uint16_t>(standardPort + offset), "127.0.0.2"))
          << standardPort;
    EXPECT_THROW(RawClient(static_cast<std::uint16_t>(8475 + offset), "127.0.0.3"),
                 std::runtime_error);
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(data / "libraries"));
    std::ifstream in(log);
    std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("received 0x7002"), std::string::npos);
    EXPECT_EQ(logged.find("SECRET"), std::string::npos);
    // Nor the password substitute: the start-server record is logged without its items.
    EXPECT_EQ(logged.find("00 0e 11 05"), std::string::npos);
    return;
  }
  FAIL() << "no free port offset";
}

TEST(HostsimProgram, TakenPortEndsWithStatus3) {
  auto host = HostSim::startOnFreeOffset({});
  Process p({"--listen", "127.0.0.1", "--port-offset", std::to_string(host->portOffset()), "--data",
             (merlHome() / "taken").string()});
  EXPECT_EQ(p.wait(), 3);
  EXPECT_EQ(p.readOutput(), "");
}

// STRMERL jobs as a program: each prints its end line; the program ends with its jobs.
TEST(HostsimProgram, StrmerlJobsEndWithTheirDaemonConnections) {
  ScriptedDaemon daemon;
  Process p({"--strmerl", "srv1", "--strmerl", "srv2", "--daemon",
             "127.0.0.1:" + std::to_string(daemon.port()), "--job-user", "bob", "--merl-user",
             "tom"});
  std::vector<FramingPeer> jobs;
  for (int i = 0; i < 2; ++i) {
    jobs.push_back(daemon.accept());
    const FrameBytes signature = ScriptedDaemon::receiveSignature(jobs.back());
    ASSERT_EQ(signature.size(), 275u);
    EXPECT_EQ(Bytes(signature.begin() + 3, signature.begin() + 6), ebcdic("TOM"));
    EXPECT_EQ(Bytes(signature.begin() + 35, signature.begin() + 38), ebcdic("BOB"));
  }
  // The first is answered and ends on the end record; the second is refused.
  ScriptedDaemon::reply(jobs[0], 0x00);
  const FrameBytes handshake = jobs[0].receiveRecord();
  ASSERT_EQ(handshake.size(), 256u);
  const Bytes name(handshake.begin(), handshake.begin() + 8);
  EXPECT_TRUE(name == ebcdic("SRV1", 8) || name == ebcdic("SRV2", 8));
  jobs[0].sendRecord(hex("0099 0099 00000000"));
  EXPECT_EQ(jobs[0].receiveRecord(), hex("0099 0099 07 000000 0000"));
  EXPECT_EQ(jobs[0].receiveRecord(), Bytes{});
  jobs[0].sendRecord(hex("FF 01"));
  ScriptedDaemon::reply(jobs[1], 0x30);

  const std::string out = p.readOutput();
  EXPECT_EQ(p.wait(), 1);  // not every job ended on the end record
  std::istringstream lines(out);
  std::vector<std::string> ends;
  for (std::string line; std::getline(lines, line);) ends.push_back(line.substr(0, 14));
  std::sort(ends.begin(), ends.end());
  EXPECT_EQ(ends, (std::vector<std::string>{"STRMERL SRV1: ", "STRMERL SRV2: "})) << out;
}

// The simulated host is found by the workstation side through the hosts file: what the writer
// leaves is what the look-up reads.
TEST(HostsFile, EntriesAreAddedAndReplaced) {
  std::ofstream(merlHome() / "hosts") << "# systems\nsys1 127.0.0.9 7\n";
  net::writeHostsEntry("SYS2", "127.0.0.1", 2000);
  net::writeHostsEntry("SYS1", "127.0.0.2", 3000);
  std::ifstream in(merlHome() / "hosts");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "# systems\nSYS2 127.0.0.1 2000\nSYS1 127.0.0.2 3000\n");
  auto sys1 = net::lookUpHostsFile("sys1");
  ASSERT_TRUE(sys1);
  EXPECT_EQ(sys1->address, "127.0.0.2");
  EXPECT_EQ(sys1->portOffset, 3000);
}

}  // namespace
}  // namespace merl::hostsim::testing
