// hostsim: the simulated host as a program. See usageText() or `hostsim --help`.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>

#include "hostsim/host/command_line.h"
#include "platform/base/program_edge.h"

namespace {

int runHostsim(int argc, char** argv) {
  using namespace merl::hostsim;
  CommandLine cl = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (cl.help) {
    std::cout << usageText();
    return 0;
  }
  if (!cl.error.empty()) {
    std::cerr << "hostsim: " << cl.error << "\n"
              << "Try 'hostsim --help'.\n";
    return 2;
  }

  // The signals are taken by sigwait below, never by a handler: every thread inherits the mask.
  // SIGUSR1 tells the main thread that a job has ended.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::mutex outputMutex;  // guards std::cout for the jobs' threads
  std::atomic<std::size_t> jobsRunning{cl.jobs.size() + cl.feedbackJobs.size()};
  std::atomic<bool> allEndedWell{true};
  // Each job's end line; then the main thread is told.
  auto jobEnded = [&](const std::string& line, bool well) {
    {
      std::lock_guard lock(outputMutex);
      std::cout << line << std::endl;
    }
    if (!well) allEndedWell = false;
    --jobsRunning;
    ::kill(::getpid(), SIGUSR1);
  };
  HostSim host(cl.options);
  if (cl.servers) {
    if (int err = host.start(); err != 0) {
      std::cerr << "hostsim: cannot listen on " << cl.options.listenText() << " with port offset "
                << cl.options.portOffset << ": " << std::strerror(err) << "\n";
      return err == EADDRINUSE ? 3 : 1;
    }
    std::cout << "hostsim ready" << std::endl;
  }
  for (auto& job : cl.jobs) {
    host.startStrmerl(job, [&](const StrmerlJob& ended) {
      jobEnded(ended.endLine(), ended.end() == StrmerlEnd::kEndRecord);
    });
  }
  for (auto& job : cl.feedbackJobs) {
    host.startFeedback(job, [&](const FeedbackJob& ended) {
      jobEnded(ended.endLine(), ended.end() == FeedbackEnd::kDelivered);
    });
  }
  int sig = 0;
  do {
    sigwait(&signals, &sig);
  } while (sig == SIGUSR1 && (cl.servers || jobsRunning > 0));
  host.stop();
  if (!cl.servers) return allEndedWell ? 0 : 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return merl::runAtProgramEdge("hostsim", [&] { return runHostsim(argc, argv); });
}
