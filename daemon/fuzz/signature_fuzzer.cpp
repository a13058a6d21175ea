// Feeds an unscrambled signature record of any content through the field conversion and its
// trace lines, with every trace level on.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "daemon/diagnostics/standard_output.h"
#include "daemon/diagnostics/trace.h"
#include "daemon/fuzz/held_texts.h"
#include "daemon/process/daemon_config.h"
#include "daemon/tcp/signature_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool configured = [] {
    for (int level : {kTraceLevelG, kTraceLevelF, kTraceLevelL, kTraceLevelD})
      ipSetTraceMask(level);
    tcpDaemonConfig.dumpTrace = 1;
    merl::daemon::setStandardOutput([](std::string_view) {});
    merl::daemon::fuzzing::holdDaemonTexts();
    return true;
  }();
  (void)configured;
  SignatureRecord record{};
  std::memcpy(&record, data, std::min(size, sizeof record));
  TcpCvtSigInfo(&record);
  return 0;
}
