#pragma once
// The outcomes of the socket helpers, independent of any library's own numbering.

namespace merl::net {

enum class NetError {
  kOk,
  kNameNotFound,     // the system name resolves to no address
  kRefused,          // nothing listens on that port
  kTimedOut,         // the bounded wait expired
  kNetworkDown,      // ENETDOWN
  kNetUnreachable,   // ENETUNREACH
  kNetworkReset,     // ENETRESET
  kAborted,          // ECONNABORTED
  kPeerClosed,       // the peer closed or reset the connection
  kHostDown,         // EHOSTDOWN
  kHostUnreachable,  // EHOSTUNREACH
  kInvalid,          // a bad socket or argument, or any other failure
};

// The outcome for an errno value of a failed socket call.
NetError fromErrno(int error);

}  // namespace merl::net
