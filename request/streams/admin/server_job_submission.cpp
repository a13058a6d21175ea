// AdeBatchSTRMERL: the host server job of a server started in batch on its host, and the wait
// until it has connected to the daemon and been registered.

#include <cstring>
#include <string>

#include "common/request_protocol.h"
#include "registry/ktxccdlg.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/sleeper.h"
#include "request/streams/transport/adecb.h"
#include "utility/messages/dynamic_link_library.h"

namespace merl::request {

namespace {

constexpr std::uint16_t kNotStarted = 720;
constexpr std::uint16_t kSignOnCancelled = 5;
constexpr int kRunTimeSignOnCancelled = 10;
constexpr std::size_t kNameMax = 8;
constexpr std::size_t kAliasListSize = 190;  // the lines AdeAlias may write for one name
constexpr int kPolls = 20;
constexpr std::uint32_t kPollPause = 3000;  // milliseconds: the job gets about a minute

// The name upper-cased when it is one of 1 to 8 name characters; empty otherwise.
std::string serverName(const char* name) {
  if (name == nullptr || std::strlen(name) > kNameMax) return {};
  char buffer[kNameMax + 1] = {};
  std::strncpy(buffer, name, kNameMax);
  return SMSDLGvalidName(buffer, 1) == 1 ? buffer : std::string();
}

using RunHostCommand = int (*)(const char* location, const char* command, void* messageArea);

// Submits STRMERL for the server on the host of that name: 0; 5 the sign-on prompt was
// cancelled; -300 the run-time library or its command call cannot be had, a name is not 1 to 8
// name characters, or the host refused the command.
std::uint16_t AdeSubmitServerJob(const char* server, const char* location) {
  const std::string name = serverName(server);
  const std::string remote =
      location == nullptr || location[0] == '\0' ? std::string("*PRV") : serverName(location);
  if (name.empty() || remote.empty()) return kAdeSessionFailed;
  const std::string command = "SBMJOB CMD(STRMERL SERVER(" + name + ") RMTLOCNAME(" + remote +
                              ")) JOBQ(QGPL/QINTER) JOBD(*USRPRF) CURLIB(*USRPRF) "
                              "INLLIBL(*JOBD) CCSID(*USRPRF)";
  int rc = 0;
  try {
    DynamicLinkLibrary library("GWQCWVC9", 0, nullptr, "", 0, "");
    DynamicLinkLibrary::Procedure procedure = nullptr;
    library.LoadProc("WVCC_Run_Host_Cmd", procedure, 0, nullptr, "", 0, "");
    if (procedure == nullptr) return kAdeSessionFailed;
    rc = reinterpret_cast<RunHostCommand>(procedure)(name.c_str(), command.c_str(), nullptr);
  } catch (...) {
    return kAdeSessionFailed;
  }
  if (rc == 0) return kAdeOk;
  return rc == kRunTimeSignOnCancelled ? kSignOnCancelled
                                       : static_cast<std::uint16_t>(kAdeSessionFailed);
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

std::uint16_t AdeBatchSTRMERL(const char* server, const char* location) {
  return runExport("AdeBatchSTRMERL", 720, 720, [&]() -> std::uint16_t {
    // The empty name and "LOCAL" would list every active server: no single job to wait for.
    if (isLocalServer(server)) return kNotStarted;
    const std::uint16_t submitted = AdeSubmitServerJob(server, location);
    if (submitted == kSignOnCancelled) return submitted;
    if (submitted != kAdeOk) return kNotStarted;
    char list[kAliasListSize];
    for (int poll = 0;; ++poll) {
      if (AdeAlias(server, 0, list) > 0) return kAdeOk;
      if (poll == kPolls) return kNotStarted;
      pause(kPollPause);
    }
  });
}
