// hostsim: the simulated host as a program. See usageText() or `hostsim --help`.

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "hostsim/command_line.h"

int main(int argc, char** argv) {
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
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    HostSim host(cl.options);
    if (int err = host.start(); err != 0) {
      std::cerr << "hostsim: cannot listen on " << cl.options.address << " with port offset "
                << cl.options.portOffset << ": " << std::strerror(err) << "\n";
      return err == EADDRINUSE ? 3 : 1;
    }
    std::cout << "hostsim ready" << std::endl;
    int sig = 0;
    sigwait(&signals, &sig);
    host.stop();
  } catch (const std::exception& e) {
    std::cerr << "hostsim: " << e.what() << "\n";
    return 1;
  } catch (const IException& e) {
    std::cerr << "hostsim: " << e.text() << "\n";
    return 1;
  }
  return 0;
}
