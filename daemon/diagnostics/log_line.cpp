#include "daemon/diagnostics/log_line.h"

#include "platform/resource/resource_library.h"
#include "runtime/host/api/conversion_exports.h"

namespace merl::daemon {

void logLine(const std::string& detail) {
  constexpr unsigned long kLogLineString = 2125;
  std::string line = resourceStringWithInsert("KTXCTCPD", kLogLineString, detail);
  WVCR_Log_Error_Message(line.data());
}

}  // namespace merl::daemon
