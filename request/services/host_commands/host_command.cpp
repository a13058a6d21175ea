// AdeExecute, VDEExecute and AdeSendWithFocus: a host command run at once, its messages written
// to the server's command window.

#include "request/services/host_commands/host_command.h"

#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "platform/ktxcglob/shared_data.h"
#include "registry/ktxccdlg.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/host_commands/cmd_window_server.h"
#include "request/services/daemon/daemon_path.h"
#include "request/services/host_commands/emulator_switch.h"
#include "request/streams/transport/internal_error.h"
#include "request/streams/local/local_server.h"
#include "request/streams/transfer/member_transfer.h"
#include "request/streams/lifecycle/open_variant.h"
#include "request/streams/admin/rc_messages.h"
#include "request/streams/transport/reply_readers.h"
#include "request/streams/transport/session.h"

namespace merl::request {

namespace {

const OpenVariant kAdeExecuteVariant{false, kClassicPolicy, "AdeExecute", "ADEEXECUTE", ""};
const OpenVariant kVdeExecuteVariant{true, kDaemonPolicy, "VDEExecute", "VDEEXECUTE", "VDEEXECUTE"};

constexpr std::uint32_t kExecuteHostFlag = 0x8000;
constexpr std::uint32_t kExecuteHidden = 0x80;
constexpr std::size_t kSecondRoom = 256;  // what the caller's second text takes back, NUL included
constexpr std::size_t kValueIndicatorSize = 5;

// Copies the text after the echo's first NUL into `second`, cut to its room (388).
std::uint16_t deliverSecond(const std::string& echo, char* second) {
  const std::size_t nul = echo.find('\0');
  if (nul == std::string::npos || nul + 1 >= echo.size()) return kAdeOk;
  const std::string tail = echo.substr(nul + 1);
  const std::size_t n = std::min(tail.size(), kSecondRoom - 1);
  std::memcpy(second, tail.data(), n);
  second[n] = '\0';
  return n < tail.size() ? kAdeRecordCut : kAdeOk;
}

std::uint16_t execute(const OpenVariant& variant, const char* server, const char* command,
                      char* second, std::uint32_t flags, std::uint32_t* value,
                      std::uint8_t* indicator, int* logged) {
  CmdWindowServer window(server, command);
  const bool windowInUse = !(flags & kCommandNoWindow);
  if (logged != nullptr) *logged = 0;
  if (command == nullptr) return kAdeTransportFailed;
  std::vector<std::uint8_t> buffer;
  if (!allocate(buffer, kCommandBufferSize, std::string(variant.name) + ": Allocate data buffer"))
    return kAdeNoMemory;

  TransferAdecb adecb(nullptr, AdeFreeADECB);
  std::uint16_t rc = beginTransfer(variant, server, flags, adecb);
  if (rc == kAdeNoMemory) return rc;
  int received = 0;
  std::uint16_t remembered = kAdeOk;  // 32668 from a "600" host, returned in place of 20
  if (rc != kAdeOk) {
    if (variant.daemon) return kAdeNoSession;
    rc = kAdeNoSession;
  } else {
    ServerXcb xcb = variant.xcb(*adecb);
    RequestWriter w(variant.policy, buffer, xcb.get());
    rc = writeCommandRequest(w, (flags & kHostFlagsMask) | kExecuteHostFlag, command, second);
    // An alias the daemon has not set up cannot translate: its set-up state says why.
    if (variant.daemon) {
      if (const std::uint16_t state = aliasSetUpState(server); state != kAdeOk) return state;
    }
    if (rc != kAdeOk) return rc;
    bool sent = false;
    rc = exchangeCommand(variant, *adecb, flags & kCommandFocusSwitch, buffer, w.size(), &received,
                         &sent);
    // The busy byte of a function-3 request is given back as soon as its reply is in.
    if (variant.daemon && second != nullptr && adecb->sessionTaken) {
      releaseDaemonSessionOf(server);
      adecb->sessionTaken = false;
    }
    if (!variant.daemon && noSessionOn600(false, server, rc)) {
      remembered = rc;
      rc = kAdeBusy;
    }
  }

  const std::span<const std::uint8_t> reply(buffer.data(), static_cast<std::size_t>(received));
  // The daemon variant may have given the session back already; its connection record still
  // translates the answer.
  ServerXcb xcbCopy =
      adecb && (adecb->sessionTaken || variant.daemon) ? variant.xcb(*adecb) : ServerXcb();
  XCB* xcb = xcbCopy.get();
  if (rc != kAdeOk && rc != kAdeCommandMessages) {
    if (windowInUse) {
      std::string shown = command;
      std::string echo;
      const bool echoed =
          second != nullptr && received > 0 &&
          readEcho(variant.policy, reply, kReplyHeaderSize, xcb, &echo) != kAdeTransportFailed;
      if (echoed && !echo.empty()) shown = echo;
      logFailure(window, shown, rc);
      if (logged != nullptr) *logged = 1;
      if (!(flags & kExecuteHidden)) window.showCmdWindow();
    }
    return remembered != kAdeOk ? remembered : rc;
  }

  std::size_t echoAt = kReplyHeaderSize;
  if (second != nullptr) {
    if (reply.size() < kReplyHeaderSize + kValueIndicatorSize) return kAdeTransportFailed;
    if (value != nullptr) *value = variant.policy.getU32(reply.data() + kReplyHeaderSize);
    if (indicator != nullptr) *indicator = reply[kReplyHeaderSize + 4];
    echoAt += kValueIndicatorSize;
  }
  std::string echo;
  const std::uint16_t echoed = readEcho(variant.policy, reply, echoAt, xcb, &echo);
  if (echoed == kAdeTransportFailed) return echoed;
  if (echoed == kAdeRecordCut) rc = kAdeRecordCut;
  if (echo.empty()) echo = command;
  if (second != nullptr) {
    if (const std::uint16_t cut = deliverSecond(echo, second); cut != kAdeOk) rc = cut;
  }
  if (windowInUse) window.logCmdWindow(echo.c_str(), 0, 0);

  std::uint16_t readFailure = kAdeOk;
  for (;;) {
    int n = 0;
    int code = 0;
    readFailure =
        variant.readRecord(*adecb, buffer.data(), static_cast<int>(buffer.size()), &n, &code);
    if (readFailure != kAdeOk || n == 0) break;
    if (!windowInUse) continue;
    std::string line;
    const std::span<const std::uint8_t> record(buffer.data(), static_cast<std::size_t>(n));
    if (!commandMessageLine(variant.policy, flags, record, xcb, &line)) {
      readFailure = kAdeTransportFailed;
      break;
    }
    window.logCmdWindow(line.c_str(), 0, 0);
    if (logged != nullptr) *logged = 1;
  }
  if (windowInUse && !(flags & kExecuteHidden)) window.showCmdWindow();
  return readFailure != kAdeOk ? readFailure : rc;
}

}  // namespace

std::uint16_t writeCommandRequest(RequestWriter& w, std::uint32_t hostFlags, const char* command,
                                  const char* second) {
  w.header(second != nullptr ? kRequestExecuteAlternate : kRequestExecute);
  w.u32(hostFlags);
  w.llString(command);
  if (second != nullptr) w.llString(second);
  // The writer refuses what does not fit its buffer with 133: texts too long for the request.
  return w.rc() == kAdeTransportFailed ? static_cast<std::uint16_t>(kAdeBufferTooSmall) : w.rc();
}

std::uint16_t exchangeCommand(const OpenVariant& variant, ADECB& adecb, bool focus,
                              std::span<std::uint8_t> buffer, std::size_t length, int* received,
                              bool* sent) {
  *received = 0;
  *sent = false;
  if (focus && !variant.daemon) {
    const std::uint16_t rc =
        sendWithFocus(adecb.server, adecb.channel, buffer.data(), static_cast<int>(length),
                      static_cast<int>(buffer.size()), received);
    *sent = rc != kAdeTransportFailed || *received > 0;
    return rc;
  }
  if (const std::uint16_t rc = variant.send(adecb, buffer.first(length)); rc != kAdeOk) return rc;
  *sent = true;
  return variant.receive(adecb, buffer.data(), static_cast<int>(buffer.size()), received);
}

std::uint16_t sendWithFocus(const char* server, IpcChannel* channel, void* buffer, int length,
                            int capacity, int* received) {
  if (received != nullptr) *received = 0;
  {
    KtxcglobLock lock;
    if (SMSDLGactive(server) == nullptr) return kAdeNotActive;
  }
  setEmulation(server);
  int n = length;
  int mode = 2;
  const int written = IpcWrite(channel, buffer, &n, &mode);
  std::uint8_t letter = 0;
  {
    KtxcglobLock lock;
    if (const ActTabEntry* entry = SMSDLGactive(server); entry && entry->xcb.daemonConnected == 0)
      letter = entry->xcb.busy;
  }
  if (letter != 0) {
    try {
      // Nobody waits for the switch: it owns a copy of the name.
      std::thread(AdeSwitchFocusThread, std::string(server)).detach();
    } catch (const std::system_error&) {
      adeInternalError("AdeSendWithFocus: Create switch thread failed");
    }
  }
  if (written != 0) return kAdeTransportFailed;
  return AdeReceiveReply(channel, buffer, capacity, received);
}

std::uint16_t readEcho(const VariantPolicy& policy, std::span<const std::uint8_t> reply,
                       std::size_t at, XCB* xcb, std::string* echo) {
  echo->clear();
  if (reply.size() < at + 2) return kAdeTransportFailed;
  const std::size_t length = getU16BE(reply.data() + at);
  const bool cut = length > kEchoMax;
  const std::size_t take = cut ? kEchoMax : length;
  if (reply.size() - at - 2 < take) return kAdeTransportFailed;
  std::vector<char> text(take * 3);
  std::size_t produced = 0;
  if (const std::uint16_t rc = translateInto(
          policy, kFromHost, {reinterpret_cast<const char*>(reply.data() + at + 2), take}, text,
          xcb, &produced);
      rc != kAdeOk)
    return rc;
  echo->assign(text.data(), produced);
  return cut ? kAdeRecordCut : kAdeOk;
}

bool commandMessageLine(const VariantPolicy& policy, std::uint32_t flags,
                        std::span<const std::uint8_t> record, XCB* xcb, std::string* line) {
  ReplyReader r(policy, record, xcb);
  std::vector<char> text(record.size() * 3 + 1);
  line->assign(text.data(), r.llString(text));
  if (flags & kCommandTwoTexts) {
    const std::size_t n = r.llString(text);
    *line += ' ';
    line->append(text.data(), n);
  }
  return r.rc() == kAdeOk;
}

bool noSessionOn600(bool daemon, const char* server, std::uint16_t rc) {
  if (rc != kAdeNoSession) return false;
  char type[16] = {};
  const std::uint16_t found = daemon ? VDEHostType(server, type) : AdeHostType(server, type);
  return found == kAdeOk && std::strstr(type, "600") != nullptr;
}

void logFailure(CmdWindowServer& window, const std::string& shown, std::uint16_t textCode) {
  window.logCmdWindow(shown.substr(0, kEchoMax).c_str(), 0, 0);
  window.logCmdWindow(rcWindowText(textCode).c_str(), 0, 0);
}

}  // namespace merl::request

using namespace merl::request;

std::uint16_t AdeExecute(const char* server, const char* command, char* second, std::uint32_t flags,
                         std::uint32_t* value, std::uint8_t* indicator, int* logged) {
  return runExport("AdeExecute", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    if (isLocalServer(server)) {
      if (logged != nullptr) *logged = 0;
      return AdeLocalStartEditor(command);
    }
    return execute(kAdeExecuteVariant, server, command, second, flags, value, indicator, logged);
  });
}

std::uint16_t VDEExecute(const char* server, const char* command, char* second, std::uint32_t flags,
                         std::uint32_t* value, std::uint8_t* indicator, int* logged) {
  return runPairExport(
      "VDEExecute", kExportFailed, kExportNoMemory, server,
      [&]() -> std::uint16_t {
        return AdeExecute(server, command, second, flags, value, indicator, logged);
      },
      [&]() -> std::uint16_t {
        return execute(kVdeExecuteVariant, server, command, second, flags, value, indicator,
                       logged);
      });
}

std::uint16_t AdeSendWithFocus(const char* server, IpcChannel* channel, void* buffer, int length,
                               int capacity) {
  return runExport("AdeSendWithFocus", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    return sendWithFocus(server, channel, buffer, length, capacity, nullptr);
  });
}
