// Feeds a byte stream, as a host job would send it, through a socket pair into ipGet, which
// answers with acknowledgements and CONFIRMs on the same pair. The first two bytes choose the
// size each ipGet asks for.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "daemon/diagnostics/standard_output.h"
#include "daemon/fuzz/held_texts.h"
#include "daemon/tcp/framing.h"
#include "platform/testing/fuzz_input_pair.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool configured = [] {
    ipSetTimeout(0);  // everything the peer sends is already there: never wait
    // Every malformed stream is reported on standard output: megabytes a second, kept away.
    merl::daemon::setStandardOutput([](std::string_view) {});
    merl::daemon::fuzzing::holdDaemonTexts();
    return true;
  }();
  (void)configured;
  if (size < 2 || size > 100000) return 0;
  const int maximum = 1 + ((data[0] << 8) | data[1]);

  merl::testing::FuzzInputPair pair(data + 2, size - 2);
  if (!pair.made()) return 0;

  auto conv = std::make_unique<IpConv>();
  conv->listenSocket = -1;
  conv->connectionSocket = pair.reader;
  conv->skipBusyProbe = 1;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(maximum));
  for (int records = 0; records < 1000; ++records) {
    int length = 0, flag = 0;
    if (!ipGet(conv.get(), buffer.data(), maximum, &length, &flag)) break;
    if (length < 0 || length > maximum) __builtin_trap();
    if (flag == kIpLast) ipGetPutReset(conv.get());
  }
  return 0;
}
