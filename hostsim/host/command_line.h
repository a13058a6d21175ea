#pragma once
// The command line of the hostsim program:
//   hostsim --listen ADDRESS --port-offset N --data DIR [--user NAME:PASSWORD]... [--ccsid N]
//           [--log FILE] [--daemon ADDRESS:PORT]
//   hostsim --strmerl NAME[:USER[:CCSID]]... --daemon ADDRESS:PORT [--job-user USER]
//           [--release V.R.M] [--job-ccsid N] [--interactive] [--merl-user U]
//           [--merl-password P] [the server options above]
//   hostsim --feedback ALIAS --daemon ADDRESS:PORT [--notify Y|N] [--records FILE]
//           [--job-ccsid N] [the job and server options above]

#include <string>
#include <vector>

#include "hostsim/host/host_sim.h"

namespace merl::hostsim {

struct CommandLine {
  HostSimOptions options;
  bool servers = false;                       // --listen, --port-offset and --data were given
  std::vector<StrmerlOptions> jobs;           // one per --strmerl, each with the job options
  std::vector<FeedbackOptions> feedbackJobs;  // one per --feedback, each with the job options
  bool help = false;
  std::string error;  // not empty: the arguments were refused, for this reason
};

CommandLine parseCommandLine(const std::vector<std::string>& args);

// The text that --help prints.
const char* usageText();

}  // namespace merl::hostsim
