#pragma once
// Blocking socket calls with a bound on every wait, for the conversation library stand-ins.
//
// Sockets are plain descriptors (O_CLOEXEC); -1 means "no socket". Writes never raise SIGPIPE.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/net_error.h"

namespace merl::net {

// How long a connect, read, write or accept waits at most, unless a caller says otherwise. Long
// enough never to expire in normal use.
inline constexpr int kDefaultWaitMs = 600000;

// Connects to `address` (a numeric address or a DNS name) on `port`, trying each address it
// resolves to. On success *socket is the connected descriptor.
NetError connectTo(const std::string& address, std::uint16_t port, int waitMs, int* socket);

// Connects to a host system: its name is looked up in $MERL_HOME/hosts first (see hosts_file.h;
// the line's port offset is added to `standardPort`), then in DNS.
NetError connectToSystem(const std::string& systemName, std::uint16_t standardPort, int waitMs,
                         int* socket);

// Reads what is there, at least one byte, at most `size`. The peer's orderly close is
// kPeerClosed.
NetError readSome(int socket, unsigned char* buffer, std::size_t size, int waitMs,
                  std::size_t* got);

// Reads exactly `size` bytes; a close before that is kPeerClosed.
NetError readExactly(int socket, unsigned char* buffer, std::size_t size, int waitMs);

// Writes all `size` bytes.
NetError writeAll(int socket, const unsigned char* buffer, std::size_t size, int waitMs);

// Binds and listens on `address` (empty: every local address) and `port` (a number or service
// name).
NetError listenOn(const std::string& address, const std::string& port, int* listenSocket);

// Waits for one connection on the listening socket.
NetError acceptOne(int listenSocket, int waitMs, int* socket);

// Closes the descriptor and sets it to -1; false when it was not an open descriptor.
bool closeSocket(int* socket);

}  // namespace merl::net
