// Received bytes as a DDM reply chain: DSS, their segments and the skipping of a refused chain's
// rest; and the server's release level and job name as the conversation reads them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/i_exception.h"
#include "runtime/host/ddm/ddm_chain_transfer.h"
#include "runtime/host/ddm/ddm_server_identity.h"
#include "runtime/host/ddm/tests/record_stream.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"

namespace {

// Refuses every host message, so that the rest of a chain is skipped.
int refuse(char*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool handlerSet = [] {
    DdmGlobal::errorLog()->setMsgHandler(&refuse);
    return true;
  }();
  (void)handlerSet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)parseReleaseLevel(text);
  (void)qualifiedJobName(text);
  ddm_test::RecordStream stream(std::vector<unsigned char>(data, data + size));
  DdmChain reply(nullptr);
  bool intact = false;
  std::string joined;
  try {
    readDdmChain(reply, std::ref(stream), intact, joined);
  } catch (const IException&) {
  }
  return 0;
}
