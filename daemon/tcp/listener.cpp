#include "daemon/tcp/listener.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "daemon/diagnostics/error_messages.h"
#include "daemon/diagnostics/ip_error.h"
#include "daemon/diagnostics/trace.h"
#include "daemon/feedback/feedback_connection.h"
#include "daemon/host_server/host_server_connection.h"
#include "daemon/process/daemon_config.h"
#include "daemon/tcp/connection_args.h"
#include "daemon/tcp/framing.h"
#include "daemon/tcp/pending_signatures.h"
#include "daemon/text/record_scramble.h"

namespace {

constexpr char kFunction[] = "TcpDaemon";
constexpr std::size_t kAddressOffset = 128;  // the client's address within text1
// After a failed accept (no descriptors left, for one) the next waits, doubling up to a second.
constexpr auto kFirstAcceptPause = std::chrono::milliseconds(10);
constexpr auto kLongestAcceptPause = std::chrono::milliseconds(1000);
// Connections whose signature is still awaited; which one a further connection displaces is
// told in daemon/tcp/pending_signatures.h.
constexpr std::size_t kPendingSignaturePlaces = 64;

// Error types.
constexpr int kStartFailure = 2;
constexpr int kBadSignature = 5;
constexpr int kAcceptFailed = 13;
constexpr int kReceiveFailed = 14;
constexpr int kNoHandleCopy = 17;
constexpr int kStrmerlThreadFailed = 19;
constexpr int kFeedbackThreadFailed = 20;
constexpr int kNoMemory = 21;
constexpr int kAnnounce = 50;

struct SeamSlot {
  std::mutex lock;  // guards seams
  merl::daemon::ListenerSeams seams;
};

SeamSlot& seamSlot() {
  static auto* slot = new SeamSlot;  // never destroyed: the listener outlives static objects
  return *slot;
}

merl::daemon::ListenerSeams seams() {
  std::lock_guard guard(seamSlot().lock);
  return seamSlot().seams;
}

bool fails(std::string_view step) {
  const auto current = seams();
  return current.fails && current.fails(step);
}

// The boxes of refused connections. Refused peers may be strangers, as many as they like: their
// connections must not wait for the user, nor their boxes fill the screen. The caller has traced
// each refusal; the boxes come from one thread of their own, one at a time and at most one per
// interval, each about the latest refusal not shown yet (those in between are in the trace).
struct RefusalBoxes {
  std::mutex lock;  // guards the members below
  std::condition_variable posted;
  std::optional<std::pair<int, TcpErrorRecord>> pending;
  bool running = false;
};

RefusalBoxes& refusalBoxes() {
  static auto* boxes = new RefusalBoxes;  // never destroyed: its thread outlives static objects
  return *boxes;
}

void showRefusals() {
  RefusalBoxes& boxes = refusalBoxes();
  std::unique_lock guard(boxes.lock);
  std::optional<std::chrono::steady_clock::time_point> lastShown;
  for (;;) {
    // The interval is read again at every wake: setListenerSeams wakes the thread.
    while (!boxes.pending || (lastShown && std::chrono::steady_clock::now() <
                                               *lastShown + seams().refusalBoxInterval)) {
      if (boxes.pending)
        boxes.posted.wait_until(guard, *lastShown + seams().refusalBoxInterval);
      else
        boxes.posted.wait(guard);
    }
    const auto [errorType, record] = *std::exchange(boxes.pending, std::nullopt);
    lastShown = std::chrono::steady_clock::now();
    guard.unlock();
    TcpShowError(errorType, record);
    guard.lock();
  }
}

void showRefusal(int errorType, const TcpErrorRecord& record) {
  RefusalBoxes& boxes = refusalBoxes();
  std::lock_guard guard(boxes.lock);
  boxes.pending.emplace(errorType, record);
  if (!boxes.running) {
    try {
      std::thread(showRefusals).detach();
      boxes.running = true;
    } catch (const std::system_error&) {
      boxes.pending.reset();
      ipTracef(kTraceLevelG, kFunction, "Unable to issue message of type %d.", errorType);
      return;
    }
  }
  boxes.posted.notify_one();
}

void setText(char (&text)[256], const char* value, std::size_t length) {
  const std::size_t n = std::min(length, sizeof text - 1);
  std::memcpy(text, value, n);
  text[n] = '\0';
}

int fieldLength(const char* field) { return static_cast<int>(strnlen(field, 16)); }

// One required value of the configuration and the signature field it is checked against.
struct RequiredCheck {
  char (TcpDaemonConfig::*required)[kRequiredValueSize];
  char (SignatureRecord::*field)[16];
  int errorType;
  const char* what;  // in the trace line; null: the value is not traced (the password)
};

constexpr RequiredCheck kRequiredChecks[] = {
    {&TcpDaemonConfig::requiredSystemName, &SignatureRecord::systemName, 25, "system name"},
    {&TcpDaemonConfig::requiredSystemUser, &SignatureRecord::systemUser, 26, "system userid"},
    {&TcpDaemonConfig::requiredMerlUser, &SignatureRecord::merlUser, 27, "MERL userid"},
    {&TcpDaemonConfig::requiredMerlPassword, &SignatureRecord::merlPassword, 28, nullptr},
};

// The status after the required values: 0, or 0x30 after the first one that differs (shown and
// traced; the others are not checked).
unsigned char checkRequiredValues(const SignatureRecord& signature, TcpErrorRecord& record) {
  const TcpDaemonConfig& config = tcpDaemonConfig;
  for (const RequiredCheck& check : kRequiredChecks) {
    const char* required = config.*check.required;
    const char* field = signature.*check.field;
    if (required[0] == '\0') continue;
    if (std::string_view(required) == std::string_view(field, strnlen(field, 16))) continue;
    if (check.what) {
      setText(record.text2, field, strnlen(field, 16));
      ipTracef(kTraceLevelG, kFunction, "Incorrect %s %.*s (%s required).", check.what,
               fieldLength(field), field, required);
    } else {
      ipTrace(kTraceLevelG, kFunction, "Incorrect MERL password.");
    }
    showRefusal(check.errorType, record);
    return kSignatureMismatch;
  }
  return kSignatureAccepted;
}

// Reads the first record of the connection. True when it arrived; `whole` tells whether it held
// exactly kSignatureLength bytes. A failed receive is shown (type 14) and traced.
bool receiveSignature(IpConv* conv, unsigned char (&buffer)[kSignatureLength], bool& whole,
                      TcpErrorRecord& record) {
  ipGetPutReset(conv);
  std::memset(buffer, 0, sizeof buffer);
  int length = 0, flag = 0;
  bool received = ipGet(conv, buffer, kSignatureLength, &length, &flag) != 0;
  // A full buffer that has not met the record's end yet: the record is longer, unless its end
  // (an empty DONE) follows.
  if (received && length == static_cast<int>(kSignatureLength) && flag != kIpLast) {
    unsigned char extra = 0;
    int more = 0;
    received = ipGet(conv, &extra, 1, &more, &flag) != 0;
    length += more;
  }
  if (!received) {
    ipGetConvError(conv, &record.errorClass, &record.errorNumber);
    ipTrace(kTraceLevelG, kFunction, "Unable to receive MERL signature message.");
    showRefusal(kReceiveFailed, record);
    return false;
  }
  whole = length == static_cast<int>(kSignatureLength) && flag == kIpLast;
  return true;
}

// Starts the connection thread. On success the thread owns the record and `args` is empty.
bool startConnectionThread(ConnectionThread entry, std::unique_ptr<TcpConnectionArgs>& args) {
  if (fails("THREAD")) return false;
  TcpConnectionArgs* record = args.get();
  try {
    std::thread([entry, record] { entry(std::unique_ptr<TcpConnectionArgs>(record)); }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  (void)args.release();  // the thread owns it now
  return true;
}

// Allocates a zero-filled object, or null when the system (or a test) refuses.
template <typename T>
std::unique_ptr<T> allocate(std::string_view step) {
  if (fails(step)) return nullptr;
  return std::unique_ptr<T>(new (std::nothrow) T{});
}

// Hands the checked connection to its thread. False after a failure, shown and traced; the
// caller ends the client, and whatever was made is freed here.
bool handOver(IpConvPtr copy, const SignatureRecord& signature, TcpErrorRecord& record) {
  ipGetPutReset(copy.get());
  copy->recordDeadline = {};  // the host job's records take as long as they take
  auto args = allocate<TcpConnectionArgs>("ARGLIST");
  if (!args) {
    setText(record.text2, "ARGLIST", 7);
    TcpShowError(kNoMemory, record);
    ipTrace(kTraceLevelG, kFunction, "Unable to allocate memory for thread arg list.");
    return false;
  }
  args->signature = allocate<SignatureRecord>("MERLSIG");
  if (!args->signature) {
    setText(record.text2, "MERLSIG", 7);
    TcpShowError(kNoMemory, record);
    ipTrace(kTraceLevelG, kFunction, "Unable to allocate memory duplicate signature.");
    return false;
  }
  *args->signature = signature;
  args->conv = std::move(copy);

  const bool strmerl = signature.requestType == kRequestStrmerl;
  if (startConnectionThread(strmerl ? TcpMERLServer : TcpACKServer, args)) return true;
  TcpShowError(strmerl ? kStrmerlThreadFailed : kFeedbackThreadFailed, record);
  ipTrace(
      kTraceLevelG, kFunction,
      strmerl ? "Unable to start STRMERL server thread." : "Unable to start MERL feedback thread.");
  return false;
}

void showNoCopy(TcpErrorRecord& record, int errorClass, int errorNumber) {
  record.errorClass = errorClass;
  record.errorNumber = errorNumber;
  TcpShowError(kNoHandleCopy, record);
  ipTrace(kTraceLevelG, kFunction, "Duplication of TCP/IP request handle failed.");
}

merl::daemon::PendingSignatures& pendingSignatures() {
  // Never destroyed: signature threads outlive static objects.
  static auto* pending = new merl::daemon::PendingSignatures(kPendingSignaturePlaces);
  return *pending;
}

// The signature exchange of an accepted connection on its own handle. True when the connection
// went to its thread; false when the caller must end it.
bool checkConnection(IpConv* conv, TcpErrorRecord& record,
                     merl::daemon::PendingSignatures::Ticket ticket) {
  unsigned char buffer[kSignatureLength];
  bool whole = false;
  if (!receiveSignature(conv, buffer, whole, record)) return false;
  if (tcpDaemonConfig.dumpTrace) ipTraceDump(kFunction, "Start of basic sig-data", buffer, 16);
  ipUnscramble(buffer, sizeof buffer);
  if (!whole || buffer[0] != kSignatureMagic[0] || buffer[1] != kSignatureMagic[1]) {
    ipTrace(kTraceLevelG, kFunction, "Invalid signature message received.");
    showRefusal(kBadSignature, record);
    return false;
  }

  ipTrace(kTraceLevelG, kFunction, "Converting signature info.");
  SignatureRecord signature;
  std::memcpy(&signature, buffer, sizeof signature);
  TcpCvtSigInfo(&signature);

  SignatureReply reply{};
  std::memcpy(reply.magic, kSignatureMagic, sizeof reply.magic);
  if (signature.requestType == kRequestStrmerl) {
    ipTrace(kTraceLevelG, kFunction, "Connection is for STRMERL request.");
  } else if (signature.requestType == kRequestFeedback) {
    ipTrace(kTraceLevelG, kFunction, "Connection is for MERL feedback request.");
  } else {
    ipTrace(kTraceLevelG, kFunction, "Signature contains bad application request type.");
    showRefusal(kBadSignature, record);
    return false;
  }
  reply.status = checkRequiredValues(signature, record);

  IpConvPtr copy;
  if (reply.status == kSignatureAccepted) {
    int errorClass = 0, errorNumber = 0;
    if (!fails("COPY")) copy.reset(ipDupIpConv(conv, &errorClass, &errorNumber));
    if (!copy) {
      showNoCopy(record, errorClass, errorNumber);
      reply.status = kSignatureNotTaken;
    }
  }

  if (!ipPut(conv, reinterpret_cast<const unsigned char*>(&reply), sizeof reply, kIpLast)) {
    ipTrace(kTraceLevelG, kFunction, "Send of signature reply failed. Connection ended.");
    return false;
  }
  if (reply.status != kSignatureAccepted) {
    pendingSignatures().pause(ticket, seams().refusalPause);
    ipTrace(kTraceLevelG, kFunction, "Connection ended.");
    return false;
  }
  // A connection that lost its place meanwhile has been shut down: it is ended, not served.
  if (!pendingSignatures().leave(ticket)) return false;
  pendingSignatures().jobRegistered(conv->address);
  return handOver(std::move(copy), signature, record);
}

// The whole signature exchange lasts about twice T (at least a second), however the peer
// trickles its messages.
std::chrono::steady_clock::duration signatureBound() {
  return std::max<std::chrono::steady_clock::duration>(2 * std::chrono::seconds(ipGetTimeout()),
                                                       std::chrono::seconds(1));
}

// Runs on the connection's own thread: the listener has gone back to its accept. Ends and frees
// the handle unless the connection went on to its thread.
void serveSignature(IpConv* conv, TcpErrorRecord record,
                    merl::daemon::PendingSignatures::Ticket ticket) {
  conv->skipBusyProbe = 1;  // a silent peer here is not the busy host's server
  conv->recordDeadline = std::chrono::steady_clock::now() + signatureBound();
  if (!checkConnection(conv, record, ticket)) {
    // Its place goes before its socket does, so that no shutdown reaches a reused descriptor.
    pendingSignatures().leave(ticket);
    ipServerEndClient(conv);
  }
  ipFreeIpConv(conv);
}

// Hands the accepted connection of the listener's handle to a thread that reads its signature.
void startSignatureThread(IpConv* listener, TcpErrorRecord& record) {
  const auto admission = pendingSignatures().admit(listener->address, listener->connectionSocket);
  if (admission.ended)
    ipTracef(kTraceLevelG, kFunction,
             "Too many connections await their signature. The oldest from %s was ended.",
             admission.ended->c_str());
  int errorClass = 0, errorNumber = 0;
  IpConv* conv = ipDupIpConv(listener, &errorClass, &errorNumber);
  if (!conv) {
    pendingSignatures().leave(admission.ticket);
    showNoCopy(record, errorClass, errorNumber);
    ipServerEndClient(listener);
    return;
  }
  try {
    std::thread(serveSignature, conv, record, admission.ticket).detach();
  } catch (const std::system_error&) {
    pendingSignatures().leave(admission.ticket);
    ipFreeIpConv(conv);
    setText(record.text2, "THREAD", 6);
    TcpShowError(kNoMemory, record);
    ipTrace(kTraceLevelG, kFunction, "Unable to start the signature thread.");
    ipServerEndClient(listener);
    return;
  }
  // The socket is the thread's now: ending the listener's client must not close it.
  listener->connectionSocket = -1;
}

// Waits for the next connection and starts its signature thread. A failed accept is followed
// by `pause`, doubled after each failure in a row, so that a lasting failure does not spin.
void serveNextConnection(IpConv* listener, TcpErrorRecord& record,
                         std::chrono::milliseconds& pause) {
  ipTrace(kTraceLevelG, kFunction, "Waiting for a connection...");
  if (fails("ACCEPT") || !ipServerAcceptConnect(listener)) {
    ipGetConvError(listener, &record.errorClass, &record.errorNumber);
    TcpShowError(kAcceptFailed, record);
    ipTracef(kTraceLevelG, kFunction, "Accept failed (%d:%d).", record.errorClass,
             record.errorNumber);
    ipServerEndClient(listener);
    std::this_thread::sleep_for(pause);
    pause = std::min(2 * pause, kLongestAcceptPause);
    return;
  }
  pause = kFirstAcceptPause;
  ipGetConvName(listener, record.text1, record.text1 + kAddressOffset);
  if (tcpDaemonConfig.announce) TcpShowError(kAnnounce, record);
  ipTracef(kTraceLevelG, kFunction, "Incoming connection accepted from %s.",
           record.text1 + kAddressOffset);
  ipTracef(kTraceLevelG, kFunction, "Client name is '%s'.", record.text1);
  startSignatureThread(listener, record);
}

int boundPort(int socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

}  // namespace

IpConv* TcpOpenListener(std::string* reason) {
  ipTrace(kTraceLevelG, kFunction, "MERL Daemon starting.");
  ipSetUseDns(tcpDaemonConfig.useDns);
  TcpErrorRecord record{};
  IpConv* listener = ipServerInit(tcpDaemonConfig.port, &record.errorClass, &record.errorNumber);
  if (listener) return listener;
  TcpShowError(kStartFailure, record);
  ipTracef(kTraceLevelG, kFunction, "Init server failed (%d:%d).", record.errorClass,
           record.errorNumber);
  if (record.errorClass == kErrTcpIp) {
    // ipServerInit failed on this thread: its last socket error is the one that says why.
    std::string text;
    int code = 0;
    ipGetTcpError(text, code);
    *reason = text + " (socket error " + std::to_string(code) + ")";
  } else {
    *reason = "insufficient memory";
  }
  return nullptr;
}

void TcpDaemon(IpConv* listener) {
  if (const auto listening = seams().listening) listening(boundPort(listener->listenSocket));
  TcpErrorRecord record{};
  auto acceptPause = kFirstAcceptPause;
  for (;;) serveNextConnection(listener, record, acceptPause);
}

namespace merl::daemon {

void setListenerSeams(ListenerSeams seams) {
  {
    std::lock_guard guard(seamSlot().lock);
    seamSlot().seams = std::move(seams);
  }
  std::lock_guard guard(refusalBoxes().lock);
  refusalBoxes().posted.notify_all();
}

}  // namespace merl::daemon
