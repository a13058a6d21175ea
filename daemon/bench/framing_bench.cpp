// A 10 MiB record over loopback between two threads: written with ipPut and read with ipGet, and
// beside it, as the physical anchor, the same bytes moved under the same rule (chunks of 32,768
// with acknowledgements, DATA messages of 32,768 and a DONE, each confirmed) with plain send and
// recv. The ratio of the two is the cost of the framing code itself. Five rounds of wall time,
// each running both once in turn.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "daemon/bench/plain_framing.h"
#include "daemon/tcp/framing.h"
#include "platform/testing/interleaved_runs.h"
#include "platform/testing/loopback_pair.h"

namespace {

constexpr std::size_t kRecordSize = 10u << 20;
using merl::testing::plain_framing::kPiece;
using merl::testing::plain_framing::PlainFramedEnd;
using SocketPair = merl::testing::LoopbackPair;

std::unique_ptr<IpConv> conversation(int socket) {
  auto conv = std::make_unique<IpConv>();
  conv->listenSocket = -1;
  conv->connectionSocket = socket;
  conv->skipBusyProbe = 1;
  return conv;
}

// One record written with ipPut on `writer` and read with ipGet on `reader`.
bool framedRecord(IpConv* writer, IpConv* reader, const std::vector<unsigned char>& record) {
  std::vector<unsigned char> buffer(32760);
  std::size_t received = 0;
  bool read = true;
  std::thread reading([&] {
    ipGetPutReset(reader);
    for (int length = 0, flag = kIpMore; flag != kIpLast;) {
      if (!ipGet(reader, buffer.data(), static_cast<int>(buffer.size()), &length, &flag)) {
        read = false;
        return;
      }
      received += static_cast<std::size_t>(length);
    }
  });
  ipGetPutReset(writer);
  bool written = true;
  for (std::size_t offset = 0; written && offset < kRecordSize; offset += kPiece) {
    const bool last = offset + kPiece >= kRecordSize;
    written =
        ipPut(writer, record.data() + offset, static_cast<int>(kPiece), last ? kIpLast : kIpMore);
  }
  reading.join();
  return written && read && received == kRecordSize;
}

// The same record under the same rule with plain calls.
bool bareTransfer(const SocketPair& sockets, const std::vector<unsigned char>& record) {
  long received = -1;
  std::thread reading([&] { received = PlainFramedEnd(sockets.b).receiveRecord(); });
  const bool sent = PlainFramedEnd(sockets.a).sendRecord(record);
  if (!sent) ::shutdown(sockets.a, SHUT_RDWR);  // the reader waits no longer
  reading.join();
  return sent && received == static_cast<long>(kRecordSize);
}

}  // namespace

int main() {
  const std::vector<unsigned char> record(kRecordSize, 0x5A);
  SocketPair framed, bare;
  auto writer = conversation(framed.a);
  auto reader = conversation(framed.b);
  merl::testing::InterleavedRuns runs;
  runs.add("plain send and recv", [&] { return bareTransfer(bare, record); });
  runs.add("ipPut and ipGet", [&] { return framedRecord(writer.get(), reader.get(), record); });
  const bool ok = runs.run(5);
  runs.printRates("10 MiB record, wall time", static_cast<double>(kRecordSize));
  runs.printRatioHeading();
  runs.printRatio("ipPut and ipGet", "ipPut and ipGet", "plain send and recv",
                  "none set against the plain calls");
  return ok ? 0 : 1;
}
