// AdeOpenCommandStream and VDEOpenCommandStream: the open of a command stream (AdeOpen and
// VDEOpen with opcode 16) sends the command; its messages are read afterwards with
// AdeRead/VDERead.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/host_commands/cmd_window_server.h"
#include "request/services/host_commands/host_command.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/transfer/member_transfer.h"
#include "request/streams/lifecycle/open_variant.h"

namespace merl::request {

namespace {

const OpenVariant kAdeStreamVariant{false, kClassicPolicy, "AdeOpen", "ADEOPEN", ""};
const OpenVariant kVdeStreamVariant{true, kDaemonPolicy, "VDEOpen", "VDEOPEN", "VSNDEXCREQ"};

constexpr std::uint32_t kStreamHidden = 0x20;
constexpr char kCurrentLibraryCommand[] = "CHGCURLIB";

bool changesCurrentLibrary(const char* command) {
  const std::size_t n = std::strlen(kCurrentLibraryCommand);
  if (std::strlen(command) < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(command[i])) != kCurrentLibraryCommand[i])
      return false;
  return true;
}

std::uint16_t openCommandStream(const OpenVariant& variant, ADECB& adecb, char* command) {
  if (command == nullptr) return kAdeTransportFailed;
  // The daemon variant takes a command prompted with a leading '?' as the command itself.
  const char* text = variant.daemon && command[0] == '?' ? command + 1 : command;
  CmdWindowServer window(adecb.server, text);
  if (variant.daemon && changesCurrentLibrary(text)) return kAdeNotAvailable;
  if (std::strlen(text) > kCommandStreamMax) return kAdeBufferTooSmall;
  std::vector<std::uint8_t> buffer;
  if (!allocate(buffer, kCommandBufferSize, std::string(variant.name) + ": Allocate data buffer"))
    return kAdeNoMemory;
  if (variant.daemon) {
    std::memcpy(adecb.programName, variant.programName, kProgramNameSize);
    adecb.spacePos = 0;
  }
  const std::uint32_t flags = adecb.openFlags;
  const bool windowInUse = !(flags & kCommandNoWindow);
  ServerXcb xcb = variant.xcb(adecb);
  RequestWriter w(variant.policy, buffer, xcb.get());
  const std::uint16_t written = writeCommandRequest(w, flags & kHostFlagsMask, text, nullptr);
  // An alias the daemon has not set up cannot translate: its set-up state says why.
  if (variant.daemon) {
    if (const std::uint16_t state = aliasSetUpState(adecb.server); state != kAdeOk) return state;
  }
  if (written != kAdeOk) return written;
  int received = 0;
  bool sent = false;
  std::uint16_t rc = exchangeCommand(variant, adecb, flags & kCommandFocusSwitch, buffer, w.size(),
                                     &received, &sent);
  if (!sent) return rc;
  std::uint16_t remembered = kAdeOk;
  if (noSessionOn600(variant.daemon, adecb.server, rc)) {
    remembered = rc;
    rc = kAdeBusy;
  }
  const bool shown = windowInUse && !(flags & kStreamHidden);
  if (rc != kAdeOk && rc != kAdeCommandMessages) {
    if (windowInUse) {
      logFailure(window, text, rc);
      if (shown) window.showCmdWindow();
    }
    return remembered != kAdeOk ? remembered : rc;
  }

  std::string echo;
  const std::uint16_t echoed =
      readEcho(variant.policy, {buffer.data(), static_cast<std::size_t>(received)},
               kReplyHeaderSize, xcb.get(), &echo);
  if (echoed != kAdeOk && echoed != kAdeRecordCut) return echoed;
  if (echoed == kAdeRecordCut) rc = kAdeRecordCut;
  if (!echo.empty()) {
    // The caller's buffer holds the command: the echo takes no more room than that had.
    const std::size_t room = std::strlen(command);
    const std::size_t n = std::min(echo.size(), room);
    std::memcpy(command, echo.data(), n);
    command[n] = '\0';
    if (n < echo.size()) rc = kAdeRecordCut;
  }
  if (windowInUse) window.logCmdWindow(command, 0, 0);
  if (shown) window.showCmdWindow();
  return rc;
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

std::uint16_t AdeOpenCommandStream(ADECB* adecb, char* command) {
  return runExport("AdeOpenCommandStream", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    if (adecb == nullptr) return kAdeTransportFailed;
    return openCommandStream(kAdeStreamVariant, *adecb, command);
  });
}

std::uint16_t VDEOpenCommandStream(ADECB* adecb, char* command) {
  return runExport("VDEOpenCommandStream", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    if (adecb == nullptr) return kAdeTransportFailed;
    return openCommandStream(kVdeStreamVariant, *adecb, command);
  });
}
