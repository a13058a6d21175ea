#include "daemon/tcp/ip_conv.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <mutex>
#include <new>

#include "daemon/diagnostics/ip_error.h"
#include "daemon/diagnostics/trace.h"
#include "daemon/text/host_text.h"
#include "platform/net/winsock_error.h"

namespace {

constexpr int kBacklog = 10;
constexpr int kLingerSeconds = 60;
constexpr char kNoMemoryText[] = "Unable to allocate memory for TCP/IP handle.";

std::atomic<bool> initialised{false};
std::atomic<bool> useDns{false};

struct ResolverSlot {
  std::mutex lock;  // guards resolver
  std::shared_ptr<const merl::daemon::ReverseResolver> resolver;
};

ResolverSlot& resolverSlot() {
  static auto* slot = new ResolverSlot;
  return *slot;
}

int systemReverseLookUp(const sockaddr_in& peer, std::string& name) {
  char host[NI_MAXHOST];
  const int result = ::getnameinfo(reinterpret_cast<const sockaddr*>(&peer), sizeof peer, host,
                                   sizeof host, nullptr, 0, NI_NAMEREQD);
  if (result == 0) name = host;
  return result;
}

// A new handle, zero-filled, with no sockets; null when there is no memory.
IpConv* newIpConv() {
  auto* conv = new (std::nothrow) IpConv{};
  if (conv) conv->listenSocket = conv->connectionSocket = -1;
  return conv;
}

void copyText(char* target, std::size_t size, const char* text) {
  std::strncpy(target, text, size - 1);
  target[size - 1] = '\0';
}

// The report of a failed socket call under `label`: the socket error number.
int socketFailure(const char* label) {
  merl::daemon::recordSocketError(errno);
  return ipLogError(kErrTcpIp, label, nullptr);
}

// Creates, binds and sets up conv's listening socket on the port. Null, or the label of the
// step that failed (errno tells why).
const char* openListener(IpConv* conv, int port) {
  constexpr char kFunction[] = "ipServerInit";
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "ipServerInit-socket";
  ipTracef(kTraceLevelL, kFunction, "Socket id is %d, port is %d.", fd, port);
  conv->listenSocket = fd;
  conv->port = static_cast<std::uint32_t>(port);
  conv->localAddress.sin_family = AF_INET;
  conv->localAddress.sin_port = htons(static_cast<std::uint16_t>(port));
  conv->localAddress.sin_addr.s_addr = htonl(INADDR_ANY);
  // A restarted daemon binds its port again while connections of the last one linger.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&conv->localAddress),
             sizeof conv->localAddress) != 0)
    return "ipServerInit-bind";
  ipTrace(kTraceLevelL, kFunction, "Bind completed.");
  if (::listen(fd, kBacklog) != 0) return "ipServerInit-listen";
  ipTrace(kTraceLevelL, kFunction, "Listen completed.");
  // Accepted connections take these settings from the listening socket.
  const linger lingerOption{1, kLingerSeconds};
  if (::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lingerOption, sizeof lingerOption) != 0)
    return "ipServerInit-setsockopt->linger";
  if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
    return "ipServerInit-setsockopt->nodelay";
  return nullptr;
}

// Probes an idle connection after five minutes, four times 30 s apart, so that a host that
// vanished without closing ends the connection (and whatever waits on it). Best effort: a
// connection without the probe still works.
void keepAlive(int fd) {
  const int on = 1, idleSeconds = 300, intervalSeconds = 30, probes = 4;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

}  // namespace

void ipInit() {
  ipTraceEntry("ipInit");
  if (initialised) {
    ipTrace(kTraceLevelL, "ipInit", "Initialization already done.");
    return;
  }
  // POSIX sockets need no start-up; the flag keeps the calling order visible in the trace.
  ipTrace(kTraceLevelL, "ipInit", "Done.");
  initialised = true;
}

void ipCleanup() {
  ipTraceEntry("ipCleanup");
  if (!initialised) {
    ipTrace(kTraceLevelL, "ipCleanup", "Nothing to cleanup.");
    return;
  }
  ipTrace(kTraceLevelL, "ipCleanup", "Done.");
  initialised = false;
}

void ipSetUseDns(int on) {
  ipTraceEntry("ipSetUseDns");
  useDns = on != 0;
}

IpConv* ipServerInit(int port, int* errorClass, int* errorCode) {
  constexpr char kFunction[] = "ipServerInit";
  ipTraceEntry(kFunction);
  *errorClass = *errorCode = 0;
  IpConv* conv = newIpConv();
  if (!conv) {
    ipLogError(kErrSystem, "ipServerInit-malloc", kNoMemoryText);
    ipTrace(kTraceLevelL, kFunction, kNoMemoryText);
    *errorClass = kErrSystem;
    *errorCode = kErrNoMemory;
    return nullptr;
  }

  const char* failedStep = openListener(conv, port);
  if (failedStep) {
    *errorCode = socketFailure(failedStep);
    *errorClass = kErrTcpIp;
    if (conv->listenSocket >= 0) ::close(conv->listenSocket);
    delete conv;
    return nullptr;
  }
  conv->skipBusyProbe = 1;
  ipTracef(kTraceLevelL, kFunction, "Server initialized, port is %d.", port);
  return conv;
}

int ipServerAcceptConnect(IpConv* conv) {
  constexpr char kFunction[] = "ipServerAcceptConnect";
  ipTraceEntry(kFunction);
  ipTrace(kTraceLevelL, kFunction, "Waiting for connection...");
  int fd;
  do {
    socklen_t length = sizeof conv->peerAddress;
    fd = ::accept4(conv->listenSocket, reinterpret_cast<sockaddr*>(&conv->peerAddress), &length,
                   SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    conv->errorCode = socketFailure("ipServerAcceptConnect-accept");
    conv->errorClass = kErrTcpIp;
    return 0;
  }
  conv->connectionSocket = fd;
  keepAlive(fd);
  // Every block waits for its acknowledgement: a small one held back for coalescing would stall
  // the exchange. Set here as well as on the listener, whatever the system passes on.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  char address[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &conv->peerAddress.sin_addr, address, sizeof address);
  copyText(conv->address, sizeof conv->address, address);
  if (useDns) {
    copyText(conv->name, sizeof conv->name, ipIPAddrName(conv->peerAddress).c_str());
    ipTracef(kTraceLevelL, kFunction, "Connected. Client is %s, address is %s.", conv->name,
             conv->address);
  } else {
    copyText(conv->name, sizeof conv->name, address);
    ipTracef(kTraceLevelL, kFunction, "Connected. Client address is %s.", conv->address);
  }
  return 1;
}

std::string ipIPAddrName(const sockaddr_in& peer) {
  constexpr char kFunction[] = "ipIPAddrName";
  ipTraceEntry(kFunction);
  std::shared_ptr<const merl::daemon::ReverseResolver> resolver;
  {
    std::lock_guard guard(resolverSlot().lock);
    resolver = resolverSlot().resolver;
  }
  std::string name;
  const int result = resolver ? (*resolver)(peer, name) : systemReverseLookUp(peer, name);
  if (result == 0) return name;
  merl::daemon::setLastSocketError(merl::net::winsockResolverError(result));
  ipLogError(kErrTcpIp, "ipIPAddrName-ghbya", nullptr);
  ipLogError(kErrNoHost, "ipIPAddrName-ghbya", "*IPADDRESS");
  ipTrace(kTraceLevelL, kFunction, "Unable to locate host, gethostbyaddr() failed.");
  return "*NONAME";
}

static_assert(std::is_trivially_copyable_v<IpConv> && std::is_standard_layout_v<IpConv>);

IpConv* ipDupIpConv(const IpConv* conv, int* errorClass, int* errorCode) {
  constexpr char kFunction[] = "ipDupConv";
  ipTraceEntry(kFunction);
  *errorClass = *errorCode = 0;
  if (!conv) {
    constexpr char kText[] = "Handle to duplicate is NULL.";
    ipLogError(kErrSystem, kFunction, kText);
    ipTrace(kTraceLevelL, kFunction, kText);
    *errorClass = kErrSystem;
    *errorCode = kErrNullHandle;
    return nullptr;
  }
  // Left uninitialised: the buffers' pages are touched only as far as the connection uses them.
  auto* copy = new (std::nothrow) IpConv;
  if (!copy) {
    ipLogError(kErrSystem, kFunction, kNoMemoryText);
    *errorClass = kErrSystem;
    *errorCode = kErrNoMemory;
    return nullptr;
  }
  // Everything before the buffers, and of the buffers only the bytes that wait in them.
  std::memcpy(static_cast<void*>(copy), conv, offsetof(IpConv, recordBuffer));
  std::memcpy(copy->recordBuffer, conv->recordBuffer, conv->bufferedCount);
  copy->skipBusyProbe = 0;
  return copy;
}

void ipServerEndClient(IpConv* conv) {
  constexpr char kFunction[] = "ipServerEndClient";
  ipTraceEntry(kFunction);
  if (!conv) return;
  conv->errorClass = conv->errorCode = 0;
  ipTracef(kTraceLevelL, kFunction, "Ending connection with %s.", conv->name);
  ipCloseSocket(conv->connectionSocket);
  conv->connectionSocket = -1;
}

void ipServerEnd(IpConv* conv) {
  constexpr char kFunction[] = "ipServerEnd";
  ipTraceEntry(kFunction);
  if (!conv) return;
  ipTrace(kTraceLevelL, kFunction, "Ending local server connection.");
  ipCloseSocket(conv->listenSocket);
  delete conv;
}

int ipFreeIpConv(IpConv* conv) {
  ipTraceEntry("ipFreeIpConv");
  if (!conv) {
    ipTrace(kTraceLevelL, "ipFreeIpConv", "Handle to free is NULL.");
    return 0;
  }
  delete conv;
  return 1;
}

int ipGetConvName(const IpConv* conv, char* name, char* address) {
  ipTraceEntry("ipGetConvName");
  if (!conv) {
    copyText(name, kConvNameSize, "UNKNOWN");
    copyText(address, kConvAddressSize, "0.0.0.0");
    return 0;
  }
  copyText(name, kConvNameSize, conv->name);
  copyText(address, kConvAddressSize, conv->address);
  ipStrUpper(name);
  ipStrUpper(address);
  return 1;
}

void ipGetConvError(const IpConv* conv, int* errorClass, int* errorCode) {
  *errorClass = conv ? conv->errorClass : 0;
  *errorCode = conv ? conv->errorCode : 0;
}

int ipCloseSocket(int socket) {
  ipTraceEntry("ipCloseSocket");
  if (socket >= 0) ::close(socket);
  ipTracef(kTraceLevelL, "ipCloseSocket", "Socket %d closed.", socket);
  return 1;
}

namespace merl::daemon {

void setReverseResolver(ReverseResolver resolver) {
  std::lock_guard guard(resolverSlot().lock);
  resolverSlot().resolver =
      resolver ? std::make_shared<const ReverseResolver>(std::move(resolver)) : nullptr;
}

}  // namespace merl::daemon
