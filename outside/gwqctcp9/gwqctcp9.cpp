// The TCP/IP conversation library over POSIX sockets.

#include "outside/gwqctcp9/gwqctcp9.h"

#include <sys/socket.h>

#include <cstdlib>
#include <string>

#include "platform/net/socket_io.h"

namespace {

using merl::net::NetError;

int codeOf(NetError error) {
  switch (error) {
    case NetError::kOk:
      return GWQCTCP_OK;
    case NetError::kNameNotFound:
      return GWQCTCP_HOST_NOT_FOUND;
    case NetError::kRefused:
      return GWQCTCP_REFUSED;
    case NetError::kTimedOut:
      return GWQCTCP_TIMED_OUT;
    case NetError::kNetworkDown:
      return GWQCTCP_NETWORK_DOWN;
    case NetError::kNetUnreachable:
      return GWQCTCP_NET_UNREACHABLE;
    case NetError::kNetworkReset:
      return GWQCTCP_NETWORK_RESET;
    case NetError::kAborted:
      return GWQCTCP_ABORTED;
    case NetError::kPeerClosed:
      return GWQCTCP_PEER_CLOSED;
    case NetError::kHostDown:
      return GWQCTCP_HOST_DOWN;
    case NetError::kHostUnreachable:
      return GWQCTCP_HOST_UNREACHABLE;
    case NetError::kInvalid:
      break;
  }
  return GWQCTCP_INVALID;
}

bool bufferRefused(uint32_t size) {
  const char* limit = std::getenv(GWQCTCP_BUFFER_LIMIT_VARIABLE);
  return limit && *limit && size > std::strtoul(limit, nullptr, 10);
}

int closeBoth(int32_t* socket, int32_t* listenSocket, bool shutDownFirst) {
  bool ok = true;
  for (int32_t* handle : {socket, listenSocket}) {
    if (!handle || *handle < 0) continue;
    if (shutDownFirst) ::shutdown(*handle, SHUT_RDWR);
    int fd = *handle;
    ok = merl::net::closeSocket(&fd) && ok;
    *handle = -1;
  }
  return ok ? GWQCTCP_OK : GWQCTCP_INVALID;
}

}  // namespace

int CvccInitConvTCP(const char* host, int32_t* socket, uint16_t port) {
  if (!host || !socket) return GWQCTCP_INVALID;
  int fd = -1;
  const NetError result = merl::net::connectToSystem(host, port, merl::net::kDefaultWaitMs, &fd);
  if (result == NetError::kOk) *socket = fd;
  return codeOf(result);
}

int CvccReadConvTCP(int32_t socket, unsigned char* buffer, uint32_t size, uint32_t* got) {
  if (!got) return GWQCTCP_INVALID;
  std::size_t count = 0;
  const NetError result =
      merl::net::readSome(socket, buffer, size, merl::net::kDefaultWaitMs, &count);
  *got = static_cast<uint32_t>(count);
  return codeOf(result);
}

int CvccWriteConvTCP(int32_t socket, const unsigned char* buffer, uint32_t length) {
  return codeOf(merl::net::writeAll(socket, buffer, length, merl::net::kDefaultWaitMs));
}

int CvccTermConvTCP(int32_t* socket, int32_t* listenSocket) {
  return closeBoth(socket, listenSocket, true);
}

int CvccCloseSocketTCP(int32_t* socket, int32_t* listenSocket) {
  return closeBoth(socket, listenSocket, false);
}

unsigned char* CvccGetBufferTCP(uint32_t size) {
  if (size == 0 || bufferRefused(size)) return nullptr;
  return static_cast<unsigned char*>(std::malloc(size));
}

void CvccFreeBufferTCP(unsigned char* buffer) { std::free(buffer); }

int CvccAcceptConvTCP(int32_t* listenSocket, int32_t* socket) {
  if (!listenSocket || !socket) return GWQCTCP_INVALID;
  int fd = -1;
  const NetError result = merl::net::acceptOne(*listenSocket, merl::net::kDefaultWaitMs, &fd);
  if (result == NetError::kOk) *socket = fd;
  return codeOf(result);
}

int CvccReadyToAcceptConvTCP(const char* address, int32_t* listenSocket, const char* port) {
  if (!listenSocket || !port) return GWQCTCP_INVALID;
  int fd = -1;
  const NetError result = merl::net::listenOn(address ? address : "", port, &fd);
  if (result == NetError::kOk) *listenSocket = fd;
  return codeOf(result);
}
