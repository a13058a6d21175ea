// Feeds arbitrary bytes to a reply envelope's decoder: it must either decode them or throw one of
// the library's exceptions, never read outside the input or crash.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/i_exception.h"
#include "runtime/datastream/hostserver/host_message_area.h"
#include "runtime/datastream/roc/roc_envelope.h"
#include "runtime/datastream/roc/roc_reply.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Decode errors are logged; run by hand without MERL_HOME, keep the log out of the user's home.
  static char dir[] = "/tmp/roc-envelope-fuzzer-XXXXXX";
  if (std::getenv("MERL_HOME") == nullptr && mkdtemp(dir) != nullptr) setenv("MERL_HOME", dir, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RocEnvelope envelope;
  U4 pos = 0;
  try {
    envelope.decompose(DsBytes(data, size), pos);
  } catch (const IException&) {
    return 0;
  }
  if (pos > size) std::abort();
  // What the reply's readers do next must hold up for whatever was decoded.
  for (U2 codePoint : {U2{3}, U2{5}, U2{0x4001}, U2{0x400A}, U2{0x400B}, U2{0x4008}})
    envelope.find(codePoint);
  envelope.getLength();
  // Host messages of any length into the callers' usual area, and into the log alone.
  HostMessageAreaBuffer area;
  RocReply::decodeReply(envelope, area.area(), 37);
  if (area.view().bytesUsed() > area.view().capacity()) std::abort();
  RocReply::decodeReply(envelope, nullptr, 37);
  return 0;
}
