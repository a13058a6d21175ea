#pragma once
// The thread of a STRMERL host server job's connection (request type 1): it turns the connection
// into a host server of the workstation. In order: the handshake (host_handshake.h); a server of
// that name may not be active; the start tones; the server end of the IPC channel named after
// the server; the registration in the active-server table; the host table entry; then the
// channel is served with the request relay (request_relay.h) until a client shuts it down or the
// relay fails. At the end: the channel closed, the end tones, the end record to the job, the
// server de-registered, the debugger block closed and the connection ended and freed. A
// connection that fails before it serves gets the end record too.

#include <memory>

#include "daemon/host_server/host_server_record.h"
#include "daemon/tcp/connection_args.h"

inline constexpr unsigned char kEndRecord[2] = {0xFF, 0x01};

inline constexpr int kRegister = 1;
inline constexpr int kDeregister = 2;

// Takes over the argument record; ends the connection.
void TcpMERLServer(std::unique_ptr<TcpConnectionArgs> args);

// Operation 1 registers the server of the record (its XCB filled as strmerlConnectionRecord
// says) and adds its name to the daemon's list; 2 shuts it down through the registry, removes
// the entry this process still owns under that name (the channel is closed by then, so the
// registry's shutdown cannot reach it) and removes the name from the list. 1 on success; 0 when
// the registration is refused (error type 8, 7 or 9 shown), for a null record or any other
// operation.
int SrvRegister(HostServerRecord* record, int operation);

// Sends the end record FF 01 as one record; a failed send is ignored.
void SrvSendEndRecord(IpConv* conv);
