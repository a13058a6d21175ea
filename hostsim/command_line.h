#pragma once
// The command line of the hostsim program:
//   hostsim --listen ADDRESS --port-offset N --data DIR [--user NAME:PASSWORD]... [--ccsid N]
//           [--log FILE]

#include <string>
#include <vector>

#include "hostsim/host_sim.h"

namespace merl::hostsim {

struct CommandLine {
  HostSimOptions options;
  bool help = false;
  std::string error;  // not empty: the arguments were refused, for this reason
};

CommandLine parseCommandLine(const std::vector<std::string>& args);

// The text that --help prints.
const char* usageText();

}  // namespace merl::hostsim
