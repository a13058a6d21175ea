// The workstation daemon KTXCTCPD.

#include <malloc.h>
#include <sys/resource.h>

#include "daemon/process/daemon_main.h"
#include "daemon/process/daemon_options.h"
#include "daemon/process/daemon_process.h"
#include "platform/base/program_edge.h"
#include "platform/base/program_signals.h"

namespace {

// Every host job, requester connection and window sender takes a descriptor: the daemon may use
// as many as the system lets the user have, not the lower default of an interactive shell.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
  merl::ignoreFileSizeSignal();
  raiseDescriptorLimit();
  // The required values leave the command line, which every local user can read, before anything
  // else runs; the option passes read a copy.
  merl::daemon::PrivateArguments arguments(argc, argv);
  // Every host job has a thread of its own, and the allocator would give each thread an arena of
  // its own (hundreds of kilobytes each that stay with the process); the daemon's threads mostly
  // wait on their peers, so two arenas serve them all.
  mallopt(M_ARENA_MAX, 2);
  merl::daemon::endDaemonProcess(merl::runAtProgramEdge(
      "KTXCTCPD", [&] { return TcpDaemonMain(arguments.argc(), arguments.argv()); }));
}
