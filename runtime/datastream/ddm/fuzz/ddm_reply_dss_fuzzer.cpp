// Feeds arbitrary bytes to a received DSS and the segments that may follow it, as the receive
// loop reads them, with the real object factory: decoding must either succeed or throw one of
// the library's exceptions, never read outside the input or crash; what was decoded must then
// compose within its own length and hold up to every reply accessor.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/base/i_exception.h"
#include "runtime/datastream/ddm/ddm_chain.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Decode errors are logged; run by hand without MERL_HOME, keep the log out of the user's home.
  static char dir[] = "/tmp/ddm-reply-dss-fuzzer-XXXXXX";
  if (std::getenv("MERL_HOME") == nullptr && mkdtemp(dir) != nullptr) setenv("MERL_HOME", dir, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const DsBytes input(data, size);
  auto dss = std::make_unique<DdmReplyDss>();
  U4 pos = 0;
  try {
    dss->decompose(input, pos);
    if (pos > size) std::abort();
    while (dss->awaitsSegments()) {
      DdmDssSegment segment;
      segment.decompose(input, pos);
      if (pos > size) std::abort();
      dss->addSegment(segment);
    }
  } catch (const IException&) {
    return 0;
  }

  DdmChain chain(nullptr);
  chain.addChild(std::move(dss));
  std::unique_ptr<DsItem> copy(chain.clone());
  for (DsItem* item : {static_cast<DsItem*>(&chain), copy.get()}) {
    const U4 length = item->getLength();
    std::vector<unsigned char> buffer(length);
    U4 end = 0;
    try {
      item->compose(buffer.data(), end);
    } catch (const IException&) {
      continue;  // too long to be sent again, or holding an item that is only received
    }
    if (end != length) std::abort();
  }
  chain.hasSevereReply();
  while (chain.hasSeverityCode()) chain.severityCode();
  while (chain.hasReleaseLevel()) chain.releaseLevel();
  while (chain.hasExternalName()) chain.externalName();
  // Each call takes one 0x1443 out, which may or may not hold the list.
  for (int i = 0; i < 1000 && chain.hasManagerLevels(); ++i) chain.managerLevels();
  chain.securityMechanism();
  chain.securityCheckCode();
  chain.commitResult();
  return 0;
}
