#pragma once
// Test fixture: the classic variant with real processes. A workstation daemon (KTXCTCPD, trace
// level G, tones off) on a free loopback port, and a simulated host (hostsim) whose STRMERL host
// server jobs register their servers through it; the test process is then a client of the
// servers' IPC channels, as the request library is (AdeGetFile, AdePutFile, ...).
//
//   StrmerlRelay relay({.servers = {"MERLHOST"}, .data = dir, .jobUser = "ALICE"});
//   ASSERT_TRUE(relay.ready()) << relay.failure();
//   AdeGetFile("MERLHOST", "MYLIB/QTXTSRC(HELLO)", local, 0, nullptr);
//   relay.stop();   // "KTXCTCPD /QUIT": the jobs get the end record and end
//
// Both processes inherit the test's MERL_HOME and MERL_SHM_DIR. The daemon's output is read on
// a thread of the fixture for as long as it runs (so it never blocks on a full pipe); tests wait
// for its trace lines with waitForTrace. The test program must name KTXCTCPD and hostsim among
// the programs it starts, and link ktxccdlg and merl_named.

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/daemon_blocks.h"
#include "platform/named/named_file_mapping.h"
#include "platform/testing/command_process.h"
#include "platform/testing/daemon_trace.h"
#include "platform/testing/free_port.h"
#include "registry/ktxccdlg.h"
#include "request/testing/served_aliases.h"

namespace merl::request::testing {

struct StrmerlRelayOptions {
  // One STRMERL job each: NAME, or NAME:USER[:CCSID] for a job of its own user and CCSID.
  std::vector<std::string> servers{"MERLHOST"};
  std::filesystem::path data;              // the host's data directory
  std::string jobUser = "ALICE";           // the user the jobs run as
  std::vector<std::string> daemonOptions;  // added to the daemon's command line
  std::chrono::milliseconds bound{std::chrono::seconds(30)};
  // Not empty: the host also serves its host servers (sign-on, central, remote-command, ...) on
  // these addresses, on a free port offset (portOffset()), for the daemon-served variant.
  std::vector<std::string> listen;
  // Added to the host's command line (e.g. "--log", FILE).
  std::vector<std::string> hostOptions;
  // false: the daemon traces nothing (for measurements); its start and the registrations are
  // then found by looking at the daemon's handle block and the active-server table, and
  // waitForTrace finds nothing.
  bool trace = true;
};

class StrmerlRelay {
 public:
  explicit StrmerlRelay(StrmerlRelayOptions options) : options_(std::move(options)) {
    // A free port can be taken by another program's connection before the daemon binds it: the
    // daemon then traces that it could not listen, and starts again on another port.
    for (int attempt = 0;; ++attempt) {
      startDaemon();
      if (!options_.trace || attempt == 4 || !listenFailed()) break;
      endDaemon();
    }
    ready_ = options_.trace ? startTraced() : startUntraced();
  }
  ~StrmerlRelay() {
    stop();
    if (daemon_->pid() > 0) daemon_->signal(SIGKILL);  // a daemon that did not stop
    if (reader_.joinable()) reader_.join();
  }
  StrmerlRelay(const StrmerlRelay&) = delete;
  StrmerlRelay& operator=(const StrmerlRelay&) = delete;

  bool ready() const { return ready_; }
  const std::string& failure() const { return failure_; }
  int port() const { return port_; }
  pid_t daemonPid() const { return daemon_->pid(); }
  // The simulated host's process; 0 before it started.
  pid_t hostPid() const { return host_ ? host_->pid() : 0; }
  // The port offset the host serves on (with a listen address).
  long portOffset() const { return portOffset_; }

  // Waits until the daemon has written `times` trace lines of the function with the text (lines
  // written before count too); false when fewer came within the bound.
  bool waitForTrace(const std::string& function, const std::string& text,
                    std::chrono::milliseconds bound, std::size_t times = 1) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, bound, [&] { return traced(function, text) >= times; });
  }
  bool waitForTrace(const std::string& function, const std::string& text) {
    return waitForTrace(function, text, options_.bound);
  }
  // The texts of the daemon's trace lines of a function so far, in order.
  std::vector<std::string> trace(const std::string& function) const {
    std::lock_guard guard(lock_);
    return merl::testing::traceTexts(lines_, function);
  }

  // Stops the daemon with "KTXCTCPD /QUIT" and waits for both processes; the host's exit status
  // (0: every job ended on the end record; with a listen address the host is ended with SIGTERM
  // once the daemon has ended, 0 then), or -1 when a process did not end in time. The host's
  // lines ("STRMERL NAME: ...") are in jobLines() afterwards. A second call returns the first
  // one's result.
  int stop() {
    if (stopped_) return hostStatus_;
    stopped_ = true;
    merl::testing::CommandProcess quit("KTXCTCPD", {"/QUIT"});
    quit.wait(options_.bound);
    daemon_->wait(options_.bound);
    if (!host_) return hostStatus_ = -1;
    if (!options_.listen.empty()) host_->signal(SIGTERM);
    const int status = host_->wait(options_.bound);
    // The host has ended: its output ends after the lines it wrote.
    while (auto line = host_->readLine(options_.bound)) jobLines_.push_back(*line);
    hostStatus_ = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return hostStatus_;
  }
  const std::vector<std::string>& jobLines() const { return jobLines_; }

  // Sends the signal to the simulated host and waits until it has ended; its wait status, or -1
  // when it did not end in time.
  int signalHost(int number) {
    host_->signal(number);
    return host_->wait(options_.bound);
  }
  // Starts the host again after it ended, with the same jobs, serving on the port offset it had
  // (with a listen address); false when it did not get going (failure_ says why). The jobs'
  // registrations are the test's to wait for.
  bool restartHost() {
    if (options_.listen.empty()) return startJobs();
    if (serveOn(portOffset_)) return true;
    failure_ = "the host does not listen again on offset " + std::to_string(portOffset_);
    return false;
  }

 private:
  std::vector<std::string> jobArgs() const {
    std::vector<std::string> args{"--daemon",   "127.0.0.1:" + std::to_string(port_),
                                  "--data",     options_.data.string(),
                                  "--job-user", options_.jobUser};
    for (const auto& server : options_.servers) {
      args.push_back("--strmerl");
      args.push_back(server);
    }
    args.insert(args.end(), options_.hostOptions.begin(), options_.hostOptions.end());
    return args;
  }

  // Starts the host serving on the listen addresses with port offset `offset`; true once it is
  // ready.
  bool serveOn(long offset) {
    std::vector<std::string> args = jobArgs();
    for (const auto& address : options_.listen) args.insert(args.end(), {"--listen", address});
    args.insert(args.end(), {"--port-offset", std::to_string(offset)});
    host_ = std::make_unique<merl::testing::CommandProcess>("hostsim", args, true);
    return host_->readLine(options_.bound) == "hostsim ready";
  }

  // Starts the host; false when it did not get going (failure_ says why).
  bool startJobs() {
    if (options_.listen.empty()) {
      host_ = std::make_unique<merl::testing::CommandProcess>("hostsim", jobArgs(), true);
      return true;
    }
    // A port offset another program took meanwhile ends the host with status 3: another one.
    std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<long> offsets(1000, 56000);
    for (int attempt = 0; attempt < 20; ++attempt) {
      portOffset_ = offsets(engine);
      if (serveOn(portOffset_)) return true;
      const int status = host_->wait(options_.bound);
      if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 3) break;
    }
    failure_ = "the host does not listen";
    return false;
  }

  void startDaemon() {
    port_ = freePort();
    std::vector<std::string> args{"-B-", "-P=" + std::to_string(port_)};
    if (options_.trace) args.insert(args.begin(), "-Tg");
    args.insert(args.end(), options_.daemonOptions.begin(), options_.daemonOptions.end());
    daemon_ = std::make_unique<merl::testing::CommandProcess>("KTXCTCPD", args, true);
    reader_ = std::thread([this] { readDaemon(); });
  }

  // Waits until the traced daemon listens or says it cannot; true when it cannot.
  bool listenFailed() {
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, options_.bound, [&] {
      return traced("TcpDaemon", "Waiting for a connection...") > 0 ||
             traced("TcpDaemon", "Init server failed") > 0;
    });
    return traced("TcpDaemon", "Init server failed") > 0;
  }

  // Stops a daemon that could not listen, and forgets its trace. It serves on without a listener:
  // it is asked to end once its window is there to take the request.
  void endDaemon() {
    waitForDaemonWindow(options_.bound);
    merl::testing::CommandProcess quit("KTXCTCPD", {"/QUIT"});
    quit.wait(options_.bound);
    if (daemon_->wait(options_.bound) == -1) daemon_->signal(SIGKILL);
    reader_.join();
    std::lock_guard guard(lock_);
    lines_.clear();
  }

  bool startTraced() {
    if (!waitForTrace("TcpDaemon", "Waiting for a connection...")) {
      failure_ = "the daemon does not listen";
      return false;
    }
    if (!startJobs()) return false;
    for (const auto& job : options_.servers) {
      const std::string server = serverName(job);
      if (!waitForTrace("TcpAddSvrName", "Server name '" + server + "' added.")) {
        failure_ = "server " + server + " was not registered";
        return false;
      }
    }
    // The daemon listens before it publishes its handle block: a program started now would
    // find no daemon and start one.
    if (!waitForHandleBlock(std::chrono::steady_clock::now() + options_.bound)) {
      failure_ = "the daemon did not publish its handle";
      return false;
    }
    return true;
  }

  // Waits until the daemon's handle block is there; false at the deadline.
  static bool waitForHandleBlock(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      std::error_code ec;
      if (merl::named::NamedFileMapping::open(merl::daemonblocks::kDaemonHandleBlock, ec).valid())
        return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Without a trace nothing tells when the daemon listens: the jobs start once its handle block
  // is there, and start again when they ended without getting through.
  bool startUntraced() {
    const auto deadline = std::chrono::steady_clock::now() + options_.bound;
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
    if (!waitForHandleBlock(deadline)) {
      failure_ = "the daemon did not start";
      return false;
    }
    if (!startJobs()) return false;
    for (;;) {
      if (std::all_of(options_.servers.begin(), options_.servers.end(), [](const std::string& s) {
            return SMSDLGactive(serverName(s).c_str()) != nullptr;
          }))
        return true;
      if (std::chrono::steady_clock::now() > deadline) {
        failure_ = "the servers were not registered";
        return false;
      }
      // A job that ended has not got through: the host ends then, or, serving, says so.
      const bool ended = options_.listen.empty()
                             ? host_->wait(std::chrono::milliseconds(0)) != -1
                             : host_->readLine(std::chrono::milliseconds(1)).has_value();
      if (ended && !startJobs()) return false;
      pause();
    }
  }

  static std::string serverName(const std::string& job) { return job.substr(0, job.find(':')); }

  // The number of trace lines of the function with the text. Caller holds lock_.
  std::size_t traced(const std::string& function, const std::string& text) const {
    return std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
      const auto name = line.find("> " + function + ".");
      return name != std::string::npos && line.find(": " + text, name) != std::string::npos;
    });
  }

  void readDaemon() {
    // Ends when the daemon's output ends (it has ended) or nothing comes for a long time.
    while (auto line = daemon_->readLine(std::chrono::minutes(10))) {
      {
        std::lock_guard guard(lock_);
        lines_.push_back(std::move(*line));
      }
      changed_.notify_all();
    }
  }

  const StrmerlRelayOptions options_;
  int port_ = 0;
  long portOffset_ = 0;
  std::unique_ptr<merl::testing::CommandProcess> daemon_;
  std::unique_ptr<merl::testing::CommandProcess> host_;
  std::thread reader_;
  mutable std::mutex lock_;  // guards lines_
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool ready_ = false;
  std::string failure_;
  bool stopped_ = false;
  int hostStatus_ = -1;
  std::vector<std::string> jobLines_;
};

}  // namespace merl::request::testing
