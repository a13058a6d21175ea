#pragma once
// The listener thread: host jobs connect to the daemon's port (tcpDaemonConfig.port). The listener
// only accepts: each connection gets a thread of its own that reads its first record, a scrambled
// SignatureRecord, unscrambles and checks it, answers with a SignatureReply and hands an accepted
// connection to its connection thread (TcpMERLServer for a STRMERL job, TcpACKServer for a
// feedback job). A peer that is slow or hostile therefore never holds up another host job.
//
//   malformed record (length, magic, type)   no reply; the connection is closed (error type 5)
//   a required value differs                 status 0x30, a pause of 5 s, closed (25 to 28)
//   no handle for the connection             status 0x20, a pause of 5 s, closed (17)
//   accepted                                 status 0x00; the connection thread owns it
//
// The whole signature exchange ends within about twice T (framing.h), and one record takes at
// most a few messages, however the peer trickles them. At most 64 connections await their
// signature at a time; a further one takes the place of the oldest of the peer address that holds
// the most (pending_signatures.h), so that silent peers never keep a host job out. A failed accept
// is retried after a pause that grows to a second. Failures are shown with TcpShowError and traced
// at level G under "TcpDaemon". A refused connection (no signature, a malformed or mismatching one)
// is traced and ended without waiting for its box: the boxes come from a thread of their own, one
// at a time and at most one per refusalBoxInterval (about the latest refusal), so that peers who
// keep failing neither hold the slots of real host jobs nor fill the screen.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

struct IpConv;

// Opens the listening socket on tcpDaemonConfig.port (which must be filled). Null when the port
// cannot be listened on: shown as error type 2 (no box when the port is in use), traced, and
// *reason says why (the socket error's text and number), for the caller, which says so and serves
// on without a listener.
IpConv* TcpOpenListener(std::string* reason);

// The listener thread's body on an open listener; it never returns.
void TcpDaemon(IpConv* listener);

namespace merl::daemon {

// What tests change in the listener; set before it starts.
struct ListenerSeams {
  std::chrono::milliseconds refusalPause{5000};  // after a refused signature
  // Told the port once the listening socket listens (tests listen on port 0: any free port).
  std::function<void(int port)> listening;
  // Makes a step fail as if the system had refused it: "ACCEPT" (the accept, before it takes a
  // connection), "COPY" (the connection's handle),
  // "ARGLIST" or "MERLSIG" (the two allocations), "THREAD" (the thread start).
  std::function<bool(std::string_view step)> fails;
  // Least time between two boxes about refused connections (each one is traced).
  std::chrono::milliseconds refusalBoxInterval{60000};
};
void setListenerSeams(ListenerSeams seams);

}  // namespace merl::daemon
