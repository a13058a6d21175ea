// The programmer's editor started on a workstation file, and the program start it uses.

#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "platform/process/process_spawn.h"
#include "request/streams/local/local_server.h"

namespace merl::request {

namespace {

// The text's room: the command line MERLEDIT /C MERL D LOCAL, two blanks and the quoted text is
// at most 254 characters.
constexpr std::size_t kTextRoom = 254 - 27;

}  // namespace

int runProgram(const std::vector<std::string>& argv) {
  const int error =
      spawnDetached(argv, std::nullopt, SpawnStreams{.inputFromNull = true, .errorToOutput = true});
  return error == 0 ? 0 : -300;
}

std::uint16_t AdeLocalStartEditor(const char* text) {
  const std::string name = std::string(text != nullptr ? text : "").substr(0, kTextRoom);
  // The editor reports its own failures; the caller's request is done either way.
  runProgram({"MERLEDIT", "/C", "MERL", "D", "LOCAL", name});
  return kAdeOk;
}

}  // namespace merl::request
