#include "tools/console/commands/list_commands.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/ascii_case.h"
#include "request/ktxcreq.h"
#include "tools/console/commands/field_lines.h"
#include "tools/console/commands/resolve_server.h"
#include "tools/console/commands/stream_records.h"

namespace merl::console {
namespace {

constexpr std::uint16_t kNoServer = 32752;
constexpr std::uint16_t kEndOfList = 260;
constexpr std::uint16_t kNothingMatches = 302;
constexpr std::uint32_t kCacheFlag = 0x10;         // CACHE, COMMAND
constexpr std::uint32_t kFieldDetails = 0x800008;  // field descriptions in full, binary
constexpr std::uint8_t kCacheListOpen = 2;
constexpr std::uint32_t kPartNames = 0x100000;     // NAME
constexpr std::uint32_t kPartFields = 0xFC024000;  // group, type, part, language, access key,
                                                   // library and source file: always shown
constexpr char kProjectManager[] = "PJM";
constexpr std::uint16_t kNoListKind = 129;
// The kinds of project-manager list: part information (PACK), parts, groups, projects. The host
// reads the kind from the request flags; PARTLIST, GROUPLIST and PROJLIST name theirs.
constexpr std::uint32_t kListKinds = 0xF00;

// Reads the list's records into lines, closes the stream; the last read's code, or "nothing
// matches" when the list ended without a record. The host says so itself when it finds nothing;
// a selection that the workstation applies (the member type) can leave the list empty here only.
std::uint16_t readList(ConsoleState& state, ADECB* stream, bool fields) {
  FieldLines lines(state.requestFlags);
  bool any = false;
  std::uint16_t rc = readRecords(stream, [&](std::span<const char> record) {
    any = true;
    if (!fields) {
      printLine(state, std::string_view(record.data(), strnlen(record.data(), record.size())));
      return;
    }
    for (const std::string& line : lines.add(parseFieldRecord(record))) printLine(state, line);
  });
  if (const auto last = lines.finish()) printLine(state, *last);
  VDEClose(stream);
  if (rc == kEndOfList && !any) rc = kNothingMatches;
  return rc;
}

}  // namespace

void runList(ConsoleState& state) {
  std::string text = state.words[2];
  for (std::size_t i = 3; i < state.words.size(); ++i) text += " " + state.words[i];
  state.hostNameText = text;
  const std::optional<std::string> server = commandServer(state);
  if (!server) {
    state.returnCode = kNoServer;
    return;
  }
  text = upperCased(text);
  const bool fields = text.find("FLDNAME(") != std::string::npos;
  if (fields) state.requestFlags |= kFieldDetails;

  ADECB* stream = nullptr;
  std::uint16_t rc;
  if (state.requestFlags & kCacheFlag) {
    std::vector<char> data(text.begin(), text.end());
    data.push_back('\0');
    rc = VDEOpen(server->c_str(), kCacheListOpen, state.requestFlags, data.data(), &stream);
  } else {
    rc = VDEOpenList(server->c_str(), text.c_str(), state.requestFlags, &stream);
  }
  if (rc != 0) {
    VDEClose(stream);  // an open that failed may hand out its stream all the same
    state.returnCode = rc;
    return;
  }
  state.returnCode = readList(state, stream, fields);
}

void runPjmList(ConsoleState& state) {
  const std::uint32_t flags = state.requestFlags | (state.projectListFlags & kListKinds);
  // The host refuses a list of no kind: the command line lacks it.
  if ((flags & kListKinds) == 0) {
    state.returnCode = kNoListKind;
    state.usageError =
        "MERLSRV: PJMLIST needs the kind of list as an option: PROJLIST, GROUPLIST or PARTLIST";
    return;
  }
  const std::optional<std::string> server = commandServer(state);
  if (!server) {
    state.returnCode = kNoServer;
    return;
  }
  state.words[2] = upperCased(state.words[2]);
  state.hostNameText = state.words[2];
  const ADELIBIN in{flags | kPartNames, state.projectListFlags | kPartFields, 0, kProjectManager,
                    state.words[2].c_str()};
  ADECB* stream = nullptr;
  if (const std::uint16_t rc = VDEOpenList2(server->c_str(), &in, &stream); rc != 0) {
    VDEClose(stream);  // the stream is handed out once it exists, also when the open then fails
    state.returnCode = rc;
    return;
  }
  state.returnCode = readList(state, stream, false);
}

}  // namespace merl::console
