#include "tools/console/transfer/member_transfer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/full_path.h"
#include "platform/text/ascii_case.h"
#include "request/ktxcreq.h"
#include "tools/console/commands/resolve_server.h"
#include "tools/console/transfer/local_attributes.h"
#include "tools/console/transfer/local_names.h"

namespace merl::console {
namespace {

// The console program's own codes.
constexpr std::uint16_t kWrongWordCount = 132;
constexpr std::uint16_t kNoFullPath = 257;
constexpr std::uint16_t kNoMemberName = 385;
constexpr std::uint16_t kNoServer = 32752;
// The host's answer to an upload of a member that changed since its stamp was handed out.
constexpr std::uint16_t kMemberChanged = 286;
constexpr std::uint16_t kConnectionLost = 32756;

constexpr std::uint32_t kFileInfoQuery = 0xA000009;  // source type and description, zero-ended
constexpr std::uint32_t kFileInfoSet = 0xA000000;
constexpr std::uint32_t kSourceTypeInfo = 0x8000000;
constexpr std::uint32_t kDescriptionInfo = 0x2000000;
constexpr std::uint16_t kFileInfoRoom = 12289;
constexpr std::uint32_t kStampedGet = 0x8040;  // the member's stamp is handed out
constexpr std::uint32_t kStampCheck = 0x8000;  // the put sends the stamp to compare
constexpr std::uint32_t kTextMode = 0x40;
constexpr std::uint16_t kWhereFromRoom = 256;
constexpr std::uint16_t kSequenceRoom = 12289;
constexpr std::uint16_t kDescriptionRoom = 260;
// Room for a host text a put fills in when it was given empty.
constexpr std::size_t kHostTextRoom = 256;

// Words 2 to 4 joined by blanks, the third "A" when only two are given.
std::string hostTextOf(const std::vector<std::string>& words, std::size_t first,
                       std::size_t count) {
  if (count == 1) return words[first];
  return words[first] + " " + words[first + 1] + " " + (count == 3 ? words[first + 2] : "A");
}

std::string untilZero(const char* text, std::size_t room) {
  return std::string(text, strnlen(text, room));
}

std::uint16_t getMember(ConsoleState& state) {
  const std::vector<std::string>& words = state.words;
  const std::size_t count = words.size();
  std::string local;
  std::optional<std::string> directory;
  if (count == 3) {
    directory = getDirectory();
  } else if (count == 4 && namesDirectory(words[3])) {
    directory = asDirectory(words[3]);
  } else {
    local = words.back();
  }
  state.hostNameText = hostTextOf(words, 2, count <= 4 ? 1 : count - 3);
  std::string& host = state.hostNameText;

  std::optional<BuiltName> built;
  if (directory) {
    built = hostToLocalFileName(host, *directory);
    state.localNameText = built ? built->name : *directory;
    if (!built) return kNoMemberName;
    local = built->name;
  }
  state.localNameText = local;

  std::optional<MemberStamp> stamp;
  if (state.requestFlags & kBinaryTransfer) {
    state.requestFlags &= ~kTextMode;
  } else {
    state.requestFlags |= kStampedGet;
    stamp.emplace();
  }

  const std::optional<std::string> server = commandServer(state);
  if (!server) return kNoServer;

  // The member's source type and description.
  std::vector<char> info(kFileInfoRoom);
  if (const std::uint16_t rc =
          VDEGetFileInfo(server->c_str(), host.c_str(), kFileInfoQuery, info.data(), kFileInfoRoom))
    return rc;
  if (built) {
    local = withSourceTypeExtension(*built, untilZero(info.data(), info.size()));
    state.localNameText = local;
  }

  const std::optional<std::string> full = fullPath(local);
  if (!full) return kNoFullPath;
  std::vector<char> target(full->begin(), full->end());
  target.push_back('\0');
  if (const std::uint16_t rc = VDEGetFile(server->c_str(), host.c_str(), target.data(),
                                          state.requestFlags, stamp ? &*stamp : nullptr))
    return rc;
  (void)VDESetFileInfo("LOCAL", full->c_str(), info.data(), kFileInfoSet);

  host = upperCased(host);
  StampBytes stampBytes{};
  if (stamp) std::memcpy(stampBytes.data(), stamp->bytes, stampBytes.size());
  if (const std::uint16_t rc =
          setLocalFileAttributes(*server, state.requestFlags, *full, host, stampBytes)) {
    // The file holds the member now, whatever the code says: the message tells so.
    state.failureText = "E " + host + " was copied into " + local +
                        ", but where it came from could not be recorded: " + attributesFailure(rc) +
                        ".";
    return rc;
  }
  state.resultLine = "GET OK: " + local + " <-- " + host + "\n";
  return 0;
}

// The file information a put hands on: the source type and description the local file carries.
void setMemberInfo(const std::string& server, const std::string& host, const std::string& type,
                   const std::string& subject) {
  std::uint32_t flags = 0;
  std::string info;
  if (!type.empty()) {
    info = type + '\0';
    flags |= kSourceTypeInfo;
  }
  if (!subject.empty()) {
    info += subject + '\0';
    flags |= kDescriptionInfo;
  }
  if (flags != 0) (void)VDESetFileInfo(server.c_str(), host.c_str(), info.data(), flags);
}

std::uint16_t putMember(ConsoleState& state) {
  const std::vector<std::string>& words = state.words;
  const std::size_t count = words.size();
  state.localNameText = words[2];
  const std::optional<std::string> full = fullPath(state.localNameText);
  if (count == 3) {
    if (!full) return kNoFullPath;
    const std::optional<std::string> whereFrom =
        readTextAttribute(*full, ".WHEREFROM", kWhereFromRoom);
    if (!whereFrom || whereFrom->empty()) {
      std::error_code ec;
      state.usageError =
          "MERLSRV: the local file \"" + state.localNameText + "\" " +
          (std::filesystem::exists(*full, ec)
               ? "does not record the host member it came from: name the member after it"
               : "does not exist");
      return kWrongWordCount;
    }
    state.hostNameText = *whereFrom;
  } else {
    state.hostNameText = hostTextOf(words, 3, count - 3);
  }
  if (!full) return kNoFullPath;
  std::string& host = state.hostNameText;

  const std::optional<std::string> whereFrom =
      readTextAttribute(*full, ".WHEREFROM", kWhereFromRoom);
  host = upperCased(host);
  bool checkStamp = whereFrom && equalsIgnoringAsciiCase(*whereFrom, host);
  if (readTextAttribute(*full, ".SEQNUM", kSequenceRoom) == "OFF")
    state.requestFlags |= kNoSequenceNumbers;
  const std::string subject = readTextAttribute(*full, ".SUBJECT", kDescriptionRoom).value_or("");
  const std::string type = readTextAttribute(*full, ".TYPE", kDescriptionRoom).value_or("");
  const std::optional<StampBytes> whenFrom = readWhenFrom(*full);
  checkStamp = checkStamp && whenFrom;

  std::optional<MemberStamp> stamp;
  if (checkStamp && !(state.requestFlags & kBinaryTransfer)) {
    state.requestFlags |= kStampCheck;
    stamp.emplace();
    std::memcpy(stamp->bytes, whenFrom->data(), whenFrom->size());
  }
  if (state.requestFlags & kBinaryTransfer)
    state.requestFlags &= ~kTextMode;
  else
    state.requestFlags |= kTextMode;

  const std::optional<std::string> server = commandServer(state);
  if (!server) return kNoServer;
  std::vector<char> member(host.begin(), host.end());
  member.resize(std::max(member.size(), kHostTextRoom) + 1, '\0');
  std::uint16_t rc = VDEPutFile(server->c_str(), full->c_str(), member.data(), state.requestFlags,
                                stamp ? &*stamp : nullptr);
  if (rc == kMemberChanged && state.replaceRequested)
    rc = VDEPutFile(server->c_str(), full->c_str(), member.data(), state.requestFlags, nullptr);
  // Records may have reached the host before the connection went: what it holds is not known.
  if (rc == kConnectionLost)
    state.failureText =
        "E The connection to the host server was lost during the put: whether "
        "the host member \"" +
        host + "\" was changed is not known.";
  if (rc != 0) return rc;

  state.resultLine = "PUT OK: " + state.localNameText + " --> " + host + "\n";
  setMemberInfo(*server, host, type, subject);
  return 0;
}

}  // namespace

void runGet(ConsoleState& state) { state.returnCode = getMember(state); }
void runPut(ConsoleState& state) { state.returnCode = putMember(state); }

}  // namespace merl::console
