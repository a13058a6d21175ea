// Feeds a handshake record of any content (cut to the 256 bytes the daemon receives, the rest
// zero) through its decoding and trace lines, with every trace level on.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "daemon/diagnostics/standard_output.h"
#include "daemon/diagnostics/trace.h"
#include "daemon/fuzz/held_texts.h"
#include "daemon/host_server/host_handshake.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool configured = [] {
    for (int level : {kTraceLevelG, kTraceLevelF, kTraceLevelL, kTraceLevelD})
      ipSetTraceMask(level);
    merl::daemon::setStandardOutput([](std::string_view) {});
    merl::daemon::fuzzing::holdDaemonTexts();
    return true;
  }();
  (void)configured;
  unsigned char handshake[kHandshakeMax] = {};
  const std::size_t length = std::min(size, sizeof handshake);
  std::memcpy(handshake, data, length);
  HostServerRecord record{};
  char jobName[kJobNameLength + 1];
  merl::daemon::decodeHandshake(handshake, static_cast<int>(length), record, jobName);
  return 0;
}
