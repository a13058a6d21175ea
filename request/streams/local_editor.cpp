// The programmer's editor started on a workstation file, and the program start it uses.

#include <string>

#include "common/request_protocol.h"
#include "platform/process/process_spawn.h"
#include "request/streams/local_server.h"

namespace merl::request {

namespace {

constexpr char kEditorCommand[] = "MERLEDIT /C MERL D LOCAL  \"";
constexpr std::size_t kMaxCommandLine = 254;

}  // namespace

int runProgram(const std::string& commandLine) {
  const int error = spawnDetached(splitCommandLine(commandLine), std::nullopt,
                                  SpawnStreams{.inputFromNull = true, .errorToOutput = true});
  return error == 0 ? 0 : -300;
}

std::uint16_t AdeLocalStartEditor(const char* text) {
  std::string line = kEditorCommand;
  line.append(text != nullptr ? text : "").push_back('"');
  if (line.size() > kMaxCommandLine) line.resize(kMaxCommandLine);
  // The editor reports its own failures; the caller's request is done either way.
  runProgram(line);
  return kAdeOk;
}

}  // namespace merl::request
