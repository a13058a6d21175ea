#pragma once
// What the listener hands to the thread of an accepted connection, and how that thread takes it
// over.

#include <cstdint>
#include <memory>

#include "daemon/tcp/ip_conv.h"
#include "daemon/tcp/signature_record.h"

// Frees a conversation handle without closing its sockets (ipFreeIpConv).
struct IpConvFree {
  void operator()(IpConv* conv) const { ipFreeIpConv(conv); }
};
using IpConvPtr = std::unique_ptr<IpConv, IpConvFree>;

// The argument record of a connection thread: the count of what follows (2), the connection's
// own conversation (a copy of the listener's) and the checked, converted signature. Owned by
// the thread once it runs; freed by the listener when the thread cannot be started.
struct TcpConnectionArgs {
  std::uint32_t count = 2;
  IpConvPtr conv;
  std::unique_ptr<SignatureRecord> signature;
};

// A connection thread's entry: TcpMERLServer (request type 1) or TcpACKServer (type 2).
using ConnectionThread = void (*)(std::unique_ptr<TcpConnectionArgs> args);

// What a connection thread keeps of its argument record: the conversation and its own copy of
// the signature.
struct TakenConnection {
  IpConvPtr conv;
  SignatureRecord signature;
};

// Takes the conversation, copies the signature and frees the record and the signature copy.
TakenConnection takeConnectionArgs(std::unique_ptr<TcpConnectionArgs> args);
