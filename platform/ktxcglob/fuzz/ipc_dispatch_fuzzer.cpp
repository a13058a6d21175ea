// The server end's answer to whatever a client left in the shared header, and to whatever the
// handler answers: the handler never gets more than the data area, and the reply never claims
// more than it.
//
// Input: the 20-byte header, then the handler's result, code and length (4 bytes each).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ktxcglob/ipc_dispatch.h"

namespace {

struct HandlerAnswer {
  std::int32_t result;
  std::int32_t code;
  std::int32_t length;
};
HandlerAnswer answer;

int handler(IpcChannel*, unsigned char* data, int* length, int* code) {
  if (*length < 0 || *length > kIpcDataSize) std::abort();
  std::memset(data, 0x5A, static_cast<std::size_t>(*length));  // touches all it was given
  if (answer.result != 0) {
    *code = answer.code;
    *length = answer.length;
  }
  return answer.result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  merl::ipc::IpcHeader header{};
  std::memcpy(&header, bytes, std::min(size, sizeof header));
  answer = {};
  if (size > sizeof header)
    std::memcpy(&answer, bytes + sizeof header, std::min(size - sizeof header, sizeof answer));
  static std::vector<unsigned char> data(merl::ipc::kDataSize);
  const merl::ipc::IpcHeader sent = header;
  merl::ipc::dispatchRequest(header, data.data(), nullptr, handler);
  if (header.sendLength > merl::ipc::kDataSize || header.receiveLength > merl::ipc::kDataSize)
    std::abort();
  if (header.reply < kIpcReplyNone || header.reply > kIpcReplyDone) std::abort();
  if (sent.request == kIpcRequestPing && sent.sendLength <= merl::ipc::kDataSize &&
      header.reply != kIpcReplyPing)
    std::abort();
  return 0;
}
