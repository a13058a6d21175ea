// SBMJOB on the simulated host: a batch job that runs STRMERL, the host server job that connects
// to the workstation daemon.
//
//   SBMJOB CMD(STRMERL SERVER(name) RMTLOCNAME(location)) JOBQ(...) JOBD(...) CURLIB(...)
//          INLLIBL(...) CCSID(...)
//
// The job queue, job description and the other job values are taken as given; the job runs as
// the submitting user. Any other command in CMD, a server name that is not 1 to 8 name
// characters, and a host that has no daemon address to connect to fail the submission.

#include <string>

#include "hostsim/base/host_text.h"
#include "hostsim/programs/cl_command.h"
#include "hostsim/programs/host_programs.h"

namespace merl::hostsim {
namespace {

constexpr std::size_t kServerNameMax = 8;

bool isServerName(const std::string& name) {
  if (name.empty() || name.size() > kServerNameMax) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '$' || c == '@'))
      return false;
  return true;
}

bool notSubmitted(HostCall& call, const char* id, std::string_view text,
                  std::vector<std::string> inserts = {}) {
  call.send(id, kMessageTypeDiagnostic, 30, text, std::move(inserts));
  return call.fail("CPF1338", "Errors occurred on SBMJOB command.");
}

bool submitJob(HostCall& call, const ClArguments& args, const StrmerlStarter& start) {
  std::string text;
  for (const auto& element : args.at("CMD")) text += (text.empty() ? "" : " ") + element;
  ClCommand command;
  try {
    command = parseClCommand(text);
  } catch (const ClSyntaxError& e) {
    return notSubmitted(call, "CPD0013", "Command not valid: &1.", {e.what()});
  }
  if (command.name != "STRMERL")
    return notSubmitted(call, "CPD0030", "Command &1 cannot be submitted.", {command.name});
  std::string server;
  for (const auto& p : command.parameters)
    if ((p.keyword == "SERVER" || p.keyword.empty()) && p.values.size() == 1) server = p.values[0];
  if (!isServerName(server))
    return notSubmitted(call, "CPD0074", "Value '&1' for SERVER not a valid name.", {server});
  if (!start(server, call.job.user))
    return notSubmitted(call, "CPD1650", "No workstation daemon to connect job &1 to.", {server});
  call.send("CPC1221", kMessageTypeCompletion, 0,
            "Job &1 submitted to job queue QINTER in library QGPL.", {server});
  return true;
}

}  // namespace

void addSubmitJobCommand(HostPrograms& programs, StrmerlStarter start) {
  programs.addCommand("SBMJOB",
                      {{"CMD", "JOBQ", "JOBD", "CURLIB", "INLLIBL", "CCSID"},
                       {"CMD"},
                       [start = std::move(start)](HostCall& call, const ClArguments& args) {
                         return submitJob(call, args, start);
                       }});
}

}  // namespace merl::hostsim
