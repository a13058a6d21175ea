// Feeds a byte stream, as the daemon would send it, through a socket pair into the host job's
// record reader, which answers with acknowledgements and CONFIRMs on the same pair.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostsim/host_job_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 100000) return 0;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  const int room = 1 << 20;
  ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  for (std::size_t sent = 0; sent < size;) {
    const ssize_t n = ::send(pair[0], data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(pair[0], SHUT_WR);  // the end of the input reads as the daemon's close
  {
    // Everything is there already, so no wait lasts.
    merl::hostsim::HostJobConnection job(pair[1], -1, std::chrono::seconds(1));
    std::vector<std::uint8_t> record;
    while (job.receiveRecord(record)) {
    }
  }
  ::close(pair[0]);
  return 0;
}
