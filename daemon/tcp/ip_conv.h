#pragma once
// The daemon's TCP conversations: it is only ever a TCP server. One listening conversation is
// created at start and, after each accept, describes the newest connection; the listener hands
// each connection to its thread as a private copy (ipDupIpConv), which that thread ends
// (ipServerEndClient) and frees (ipFreeIpConv).
//
// An IpConv carries everything a connection needs, the framing buffers included (framing.h), so
// traffic on a connection allocates nothing. A handle is used by one thread at a time. Every
// failure records an error class and code (ip_error.h) in the handle, or in the out values where
// there is no handle yet, prints a report and returns null or 0. Sockets are close-on-exec, so
// programs the daemon starts never hold its port or its connections.

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

inline constexpr std::size_t kConvNameSize = 128;    // IpConv::name and ipGetConvName's name
inline constexpr std::size_t kConvAddressSize = 32;  // IpConv::address and ipGetConvName's
inline constexpr std::size_t kRecordBufferSize = 65536;
inline constexpr std::size_t kMsgHeaderSize = 4;
inline constexpr std::size_t kMessageBufferSize = kMsgHeaderSize + 65535;

// The direction of the framing (IpConv::lastOperation).
inline constexpr unsigned char kIpOpNone = 0;
inline constexpr unsigned char kIpOpWrite = 1;
inline constexpr unsigned char kIpOpRead = 2;

struct IpConv {
  char name[kConvNameSize];        // the peer's DNS name ("*NONAME" when the look-up failed), or
                                   // its address when DNS is off; not upper-cased
  char address[kConvAddressSize];  // the peer's address in dotted decimal
  std::uint32_t port;              // the port the listening socket was bound to
  int listenSocket;                // -1: none
  int connectionSocket;            // the last accepted connection; -1: none
  int errorClass;
  int errorCode;
  sockaddr_in localAddress;
  sockaddr_in peerAddress;
  // Framing state (framing.h).
  unsigned char doneReceived;
  unsigned char writeFlushed;
  unsigned char lastOperation;
  std::size_t bufferedCount;
  // Set on the listening handle: a silent peer there is not waited for while a host server of
  // the same host is busy (it is not that server). Copies made by ipDupIpConv clear it.
  unsigned char skipBusyProbe;
  // While set (not the clock's epoch), no wait of the framing lasts past it: the whole signature
  // exchange of a peer not known yet is bounded, however it trickles its bytes.
  std::chrono::steady_clock::time_point recordDeadline;
  // Set: a received message's acknowledgement goes out in one send with its CONFIRM, and the
  // CONFIRM does not wait for its own acknowledgement, which the next operation reads first: the
  // peer wakes once for both and makes its next message while the caller passes this one on.
  unsigned char deferConfirmAck;
  // The length of the chunk whose acknowledgement is still to be read (0: nothing owed).
  std::uint16_t deferredAckLength;
  // A received message's acknowledgement not sent yet (ackHeld set), for its CONFIRM to carry.
  unsigned char ackHeld;
  unsigned char heldAckHeader[8];
  unsigned char recordBuffer[kRecordBufferSize];
  unsigned char messageBuffer[kMessageBufferSize];
};

// Starts and releases the socket layer once per process; a repeated call only traces.
void ipInit();
void ipCleanup();
// Non-zero: ipServerAcceptConnect names each peer by a reverse look-up of its address.
void ipSetUseDns(int on);

// The listening conversation on `port` (0: any free port) on every local address, backlog 10,
// linger 60 s, no delay. Null on failure with *errorClass 10 / *errorCode 1 (no memory) or
// *errorClass 1 / *errorCode the socket error number (10048: the port is in use).
IpConv* ipServerInit(int port, int* errorClass, int* errorCode);

// Waits for the next connection, without a time limit (the listener's idle wait), and makes it
// conv's connection: socket, peer address, name and address text. The connection is probed
// after a few idle minutes (TCP keepalive), so a host that vanished without closing ends it.
// 1, or 0 with class 1.
int ipServerAcceptConnect(IpConv* conv);

// A copy of the handle: sockets, names, state and the bytes waiting in its record buffer (only
// skipBusyProbe is cleared); the caller owns it. Null with 10/2 for a null conv, 10/1 when no
// memory.
IpConv* ipDupIpConv(const IpConv* conv, int* errorClass, int* errorCode);

// Closes conv's connection socket and clears its error; the handle stays allocated.
void ipServerEndClient(IpConv* conv);
// Closes conv's listening socket and frees conv. Only for the listening handle.
void ipServerEnd(IpConv* conv);
// Frees a handle without closing anything: 1, or 0 for a null handle.
int ipFreeIpConv(IpConv* conv);

// The peer's name (into 128 bytes) and address (into 32 bytes), upper-cased; the handle keeps
// them as they are. A null conv gives "UNKNOWN" and "0.0.0.0" and 0; else 1.
int ipGetConvName(const IpConv* conv, char* name, char* address);
// The last error of conv; 0 and 0 for a null conv.
void ipGetConvError(const IpConv* conv, int* errorClass, int* errorCode);

// The host name of an address by reverse look-up, or "*NONAME" (after two reports) when it has
// none.
std::string ipIPAddrName(const sockaddr_in& peer);

// Closes one socket; always 1.
int ipCloseSocket(int socket);

namespace merl::daemon {

// The reverse look-up: 0 and the name, or a getnameinfo error code. By default
// getnameinfo(NI_NAMEREQD); null restores it.
using ReverseResolver = std::function<int(const sockaddr_in& peer, std::string& name)>;
void setReverseResolver(ReverseResolver resolver);

}  // namespace merl::daemon
