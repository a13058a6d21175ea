// Feeds arbitrary bytes, as a host would send them, to the TCP/IP receive of a conversation and
// takes records until the stream ends or is refused. The first input byte chooses the 2-byte
// (DDM) or the 4-byte (host-server) length field.

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/base/i_exception.h"
#include "platform/testing/run_home.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/conversation/conversation.h"

namespace {

// Takes every byte of the record it is given.
class WholeRecord : public DsItem {
 public:
  void decompose(DsBytes data, U4& pos) override { pos = static_cast<U4>(data.size()); }
};

class AdoptingConversation : public Conversation {
 public:
  explicit AdoptingConversation(int socket) : Conversation("FUZZHOST") { tcpSocket = socket; }
};

bool setUp() {
  // A home of its own (the error log of refused records grows there), removed at the end.
  static merl::testing::RunHome home("merl-fuzz");
  WVCC_Set_Network_Type("FUZZHOST", "*TCP");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = setUp();
  (void)ready;
  if (size == 0) return 0;
  const bool twoByteLength = data[0] & 1;
  ++data;
  size = std::min<std::size_t>(size - 1, 65536);

  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) abort();
  const int bufferSize = 1 << 20;
  setsockopt(sockets[1], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = write(sockets[1], data + done, size - done);
    if (n <= 0) abort();
    done += static_cast<std::size_t>(n);
  }
  shutdown(sockets[1], SHUT_WR);

  {
    AdoptingConversation conversation(sockets[0]);
    for (int records = 0; records < 100000; ++records) {
      WholeRecord record;
      try {
        if (conversation.receiveTcp(record, 0, twoByteLength) != 0) break;
      } catch (const IException&) {
        break;
      }
    }
    conversation.closeSocket();
  }
  close(sockets[1]);
  return 0;
}
