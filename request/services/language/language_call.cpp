#include "request/services/language/language_call.h"

#include <vector>

#include "request/streams/lifecycle/open_variant.h"

namespace merl::request {

std::uint16_t putFixedText(RequestWriter& w, const VariantPolicy& policy,
                           std::span<const char> text, XCB* xcb) {
  std::vector<char> host(text.size(), '\0');
  std::size_t produced = 0;
  if (const std::uint16_t rc = translateInto(policy, kToHost, text, host, xcb, &produced);
      rc != kAdeOk)
    return rc;
  w.bytes({reinterpret_cast<const std::uint8_t*>(host.data()), host.size()});
  return kAdeOk;
}

bool isOlderHost(const char* server) {
  const auto hostClass = classOf600Host(server);
  return hostClass && *hostClass < 3;
}

}  // namespace merl::request
