#pragma once
// The Windows socket error numbers that the system's tables and messages use (10004 "interrupted",
// 10048 "address in use", 10054 "reset by peer", 11001 "host not found", ...), from Linux errno
// values and resolver results. One table serves every caller.

namespace merl::net {

// The socket error number of an errno value of a failed socket call. An errno without a
// socket error number of its own is returned unchanged (below 10000, so no table knows it).
int winsockError(int errnoValue);

// The socket error number of a getaddrinfo or getnameinfo result (EAI_NONAME: 11001);
// EAI_SYSTEM takes errno's.
int winsockResolverError(int eaiCode);

}  // namespace merl::net
