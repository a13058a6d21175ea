// Feeds a byte stream, as a host job would send it, through a socket pair into ipGet, which
// answers with acknowledgements and CONFIRMs on the same pair. The first two bytes choose the
// size each ipGet asks for.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "daemon/framing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool configured = [] {
    ipSetTimeout(0);  // everything the peer sends is already there: never wait
    return true;
  }();
  (void)configured;
  if (size < 2 || size > 100000) return 0;
  const int maximum = 1 + ((data[0] << 8) | data[1]);

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  const int room = 1 << 20;
  ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  for (std::size_t sent = 2; sent < size;) {
    const ssize_t n = ::send(pair[1], data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(pair[1], SHUT_WR);

  auto conv = std::make_unique<IpConv>();
  conv->listenSocket = -1;
  conv->connectionSocket = pair[0];
  conv->skipBusyProbe = 1;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(maximum));
  for (int records = 0; records < 1000; ++records) {
    int length = 0, flag = 0;
    if (!ipGet(conv.get(), buffer.data(), maximum, &length, &flag)) break;
    if (length < 0 || length > maximum) __builtin_trap();
    if (flag == kIpLast) ipGetPutReset(conv.get());
  }
  ::close(pair[0]);
  ::close(pair[1]);
  return 0;
}
