#include "daemon/host_server/host_server_connection.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "daemon/diagnostics/error_messages.h"
#include "daemon/diagnostics/trace.h"
#include "daemon/host_server/beep.h"
#include "daemon/host_server/host_handshake.h"
#include "daemon/host_server/request_relay.h"
#include "daemon/process/daemon_config.h"
#include "daemon/tcp/framing.h"
#include "daemon/tcp/host_table.h"
#include "platform/ktxcglob/shared_data.h"
#include "registry/ktxccdlg.h"

namespace {

constexpr char kFunction[] = "TcpMERLServer";

// How long a new job waits for a server of its name that this daemon still serves, and how often
// it looks.
constexpr std::chrono::milliseconds kPredecessorWait{3000};
constexpr std::chrono::milliseconds kPredecessorPoll{50};

// Error types.
constexpr int kAlreadyActive = 7;
constexpr int kIncorrectName = 8;
constexpr int kNotRegistered = 9;
constexpr int kNoChannel = 22;

// Registry results.
constexpr std::uint16_t kRegistered = 0;
constexpr std::uint16_t kInvalidName = 11;
constexpr std::uint16_t kNameActive = 52;

void showForServer(int type, const HostServerRecord& record) {
  TcpErrorRecord error{};
  std::strncpy(error.text1, record.serverName, sizeof error.text1 - 1);
  TcpShowError(type, error);
}

// Ends a connection: the end record, the connection ended, the debugger block closed. The
// handle is freed by its owner.
void endConnection(IpConv* conv, HostServerRecord& record) {
  SrvSendEndRecord(conv);
  ipServerEndClient(conv);
  record.debuggerBlock.close();
}

// Which host the job runs on: the first word of the system name its signature gave, and the
// address its connection came from.
void noteHost(HostServerRecord& record, const SignatureRecord& signature, const IpConv& conv) {
  const std::string_view field(signature.systemName,
                               strnlen(signature.systemName, sizeof signature.systemName));
  const std::size_t from = std::min(field.find_first_not_of(' '), field.size());
  field.substr(from, field.find(' ', from) - from)
      .copy(record.hostSystem, sizeof record.hostSystem - 1);
  record.hostAddress = conv.peerAddress.sin_addr.s_addr;
}

std::uint16_t registerEntry(const HostServerRecord& record) {
  const XCB xcb = merl::daemon::strmerlConnectionRecord(record);
  ipTracef(kTraceLevelG, "SrvRegister", "Starting SMS registration of %s.", record.serverName);
  return SMSDLGregister(record.serverName, record.serverType, &xcb);
}

// What the registration's result means for the connection: 1 registered, 0 refused (shown).
int registrationOutcome(HostServerRecord& record, std::uint16_t rc) {
  constexpr char kName[] = "SrvRegister";
  ipTracef(kTraceLevelG, kName, "SMS registration Rc=%d.", rc);
  switch (rc) {
    case kRegistered:
      TcpAddSvrName(record.serverName);
      return 1;
    case kInvalidName:
      showForServer(kIncorrectName, record);
      ipTracef(kTraceLevelG, kName, "Server name '%s' is incorrect.", record.serverName);
      return 0;
    case kNameActive:
      showForServer(kAlreadyActive, record);
      ipTracef(kTraceLevelG, kName, "Server name %s is already active.", record.serverName);
      return 0;
    default:
      showForServer(kNotRegistered, record);
      ipTracef(kTraceLevelG, kName, "Server %s registration failed.", record.serverName);
      return 0;
  }
}

int deregisterServer(HostServerRecord& record) {
  constexpr char kName[] = "SrvRegister";
  ipTracef(kTraceLevelG, kName, "Starting SMS de-registration of %s.", record.serverName);
  // The entry is removed here, not by the registry's shutdown: that goes through the channel,
  // which this thread has closed already, so it would wait for any client that still holds the
  // dead channel and leave the entry, which refuses every later server of this name; once the
  // entry is gone, it would shut down a successor of the same name. An entry freed already by the
  // shutdown that ended this channel (the daemon's stop, a requester's) is de-registered too.
  if (SMSDLGremoveOwned(record.serverName))
    ipTracef(kTraceLevelG, kName, "Entry of %s removed.", record.serverName);
  ipTrace(kTraceLevelG, kName, "SMS de-registration Rc=0.");
  TcpRmvSvrName(record.serverName);
  return 1;
}

}  // namespace

int SrvRegister(HostServerRecord* record, int operation) {
  ipTrace(kTraceLevelG, "SrvRegister", "Starting.");
  if (record == nullptr) return 0;
  if (operation == kRegister) return registrationOutcome(*record, registerEntry(*record));
  if (operation == kDeregister) return deregisterServer(*record);
  return 0;
}

namespace {

// The channel's server end stands for its host job: once the job's connection has closed or
// broken, nobody can be served any more. While the client is owed an answer, what the job sent
// before it went is still handed out, and the client's reads find the end themselves.
int hostJobGone(IpcChannel* channel) {
  auto* context = static_cast<SrvChannelContext*>(IpcGetUserData(channel));
  if (relayOwesClient(context->relay)) return 0;
  return ipConnectionEnded(context->conv) ? 1 : 0;
}

}  // namespace

void SrvSendEndRecord(IpConv* conv) {
  ipGetPutReset(conv);
  ipPut(conv, kEndRecord, sizeof kEndRecord, kIpLast);
}

void TcpMERLServer(std::unique_ptr<TcpConnectionArgs> args) {
  ipTrace(kTraceLevelG, kFunction, "Starting.");
  TakenConnection connection = takeConnectionArgs(std::move(args));
  IpConv* conv = connection.conv.get();
  HostServerRecord record{};
  record.beeps = tcpDaemonConfig.beeps != 0 ? 1 : 0;

  if (!SrvInitialHandshake(conv, &record)) {
    ipTrace(kTraceLevelG, kFunction, "Handshake error, ending connection.");
    return endConnection(conv, record);
  }
  noteHost(record, connection.signature, *conv);
  // The check, the channel's creation and the registration run under one lock of the table: of
  // two host jobs of one name, the second finds the first registered and never opens its channel.
  // A server of this daemon under the name may stand for a job that has just ended (its
  // successor restarted at once): that server goes within a slice of its wait for the next
  // request, or once its current request has failed, and the new job waits for it that long.
  IpcChannel* channel = nullptr;
  std::uint16_t registered = kNameActive;
  bool active = false;
  const auto deadline = std::chrono::steady_clock::now() + kPredecessorWait;
  for (bool ours = true; ours;) {
    {
      merl::KtxcglobLock lock;
      const ActTabEntry* entry = SMSDLGactive(record.serverName);
      active = entry != nullptr;
      ours = active && entry->ownerPid == static_cast<std::uint32_t>(::getpid()) &&
             std::chrono::steady_clock::now() < deadline;
      if (!active) {
        int error = 0;
        channel = IpcOpen(record.serverName, kIpcServer, &error);
        if (channel != nullptr) registered = registerEntry(record);
      }
    }
    if (ours) std::this_thread::sleep_for(kPredecessorPoll);
  }
  if (active) {
    showForServer(kAlreadyActive, record);
    ipTracef(kTraceLevelG, kFunction, "Server with name %s is already active.", record.serverName);
    return endConnection(conv, record);
  }
  TcpBeep(&record, kBeepConnected);
  if (channel == nullptr) {
    showForServer(kNoChannel, record);
    ipTracef(kTraceLevelG, kFunction, "Unable to create IPC handle for server %s.",
             record.serverName);
    TcpBeep(&record, kBeepFailed);
    return endConnection(conv, record);
  }
  SrvChannelContext context;
  context.conv = conv;
  context.record = &record;
  context.signature = &connection.signature;
  IpcSetUserData(channel, &context);
  if (!registrationOutcome(record, registered)) {
    TcpBeep(&record, kBeepFailed);
    IpcClose(channel);
    return endConnection(conv, record);
  }
  TcpAddHostEntry(conv->name, record.serverName);

  // A record handed to the client need not wait for the acknowledgement of its CONFIRM: the job
  // makes its next record meanwhile. A Write's bytes go to the job while the client makes its
  // next block.
  conv->deferConfirmAck = 1;
  const IpcHandlerRecord handler{SrvRequestHandler, SrvClientGone, SrvChannelIdle, hostJobGone};
  const int served = IpcServe(channel, &handler);
  IpcClose(channel);
  // The name is free for the job's successor at once, before the teardown of a connection that
  // may have broken.
  SrvRegister(&record, kDeregister);
  TcpBeep(&record, served != 0 ? kBeepFailed : kBeepEnded);
  // A client that shut the channel down mid-exchange leaves a record open or the job's answer
  // on the connection.
  relayEndExchange(conv, context.relay);
  SrvSendEndRecord(conv);
  record.debuggerBlock.close();
  ipServerEndClient(conv);
  ipTracef(kTraceLevelG, kFunction, "Server thread for %s has ended normally.", record.serverName);
}
