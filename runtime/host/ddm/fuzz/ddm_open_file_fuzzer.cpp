// Received reply chains applied to an open file: the open feedback sizes the buffers, the I/O
// feedback places its variable part where field 0 says, records go to the input buffer, and the
// host's processed count resets the output buffer. Nothing may reach outside the work areas.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/i_exception.h"
#include "runtime/host/ddm/ddm_chain_transfer.h"
#include "runtime/host/ddm/ddm_open_file.h"
#include "runtime/host/ddm/tests/record_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // The first bytes choose the UFCB's intent and blocking, the caller's output count and where
  // the variable part of the I/O feedback goes.
  _UFCB_T ufcb{};
  auto* bytes = reinterpret_cast<unsigned char*>(&ufcb);
  bytes[UFCB_OPEN_BYTE] = data[0];
  bytes[UFCB_BLOCK_BYTE] = data[1];
  bytes[UFCB_LENGTH_BYTE] = data[0];
  ddm_test::RecordStream stream(std::vector<unsigned char>(data + 4, data + size));
  DdmChain reply(nullptr);
  bool intact = false;
  std::string joined;
  try {
    readDdmChain(reply, std::ref(stream), intact, joined);
    DdmOpenFile file(nullptr, &ufcb, UFCB_MIN_LENGTH);
    std::memcpy(ufcb.ioFeedback, &data[2], 2);
    file.updateOpenFeedback(reply);
    file.allocateBuffers();
    if (auto* output = static_cast<WvcrBufferControl*>(ufcb.outputSide); output && file.isBlocked())
      output->count = static_cast<std::int16_t>(data[3] - 128);
    file.updateIoFeedback(reply);
    file.receiveRecords(reply);
    file.resetOutput();
    file.resetInput();
    (void)file.pendingOutput();
  } catch (const IException&) {
  }
  return 0;
}
