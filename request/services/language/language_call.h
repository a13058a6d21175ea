#pragma once
// One language-service request on its variant (the server's IPC channel, or the daemon): the
// session with the caller's session flags, the request of class 0x80 that `build` writes, the
// answer read into a buffer of the operation's reply capacity and handed to `decode` while the
// connection record is still the request's.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "request/streams/members/member_service_call.h"

namespace merl::request {

// build(RequestWriter&, XCB*) -> 0 to send, else the code to end with;
// decode(reply, XCB*, hostCode) -> the decoder's code.
// The result: the session's, the build's or the transport's failure; else the host's code when
// it is not 0, else the decoder's. `bufferReport` is the internal error report when the reply
// buffer cannot be had (13).
template <typename Build, typename Decode>
std::uint16_t askLanguageService(const ServiceVariant& variant, const char* server,
                                 std::uint32_t sessionFlags, AdeRequestCode code,
                                 std::size_t requestRoom, std::size_t replyCapacity,
                                 const std::string& bufferReport, Build build, Decode decode) {
  std::vector<std::uint8_t> reply;
  if (!allocate(reply, replyCapacity, bufferReport)) return kAdeNoMemory;
  ServiceCall call(variant);
  if (const std::uint16_t rc = call.begin(server, sessionFlags, requestRoom, code); rc != kAdeOk)
    return rc;
  if (const std::uint16_t rc = build(call.writer(), call.xcb()); rc != kAdeOk) return rc;
  std::size_t received = 0;
  const std::uint16_t host = call.exchange(reply, &received);
  const std::uint16_t decoded = decode(std::span<const std::uint8_t>(reply).first(received),
                                       call.xcb(), host);
  return host != kAdeOk ? host : decoded;
}

// Writes `text` (its whole size) translated to the host CCSID as a field of the same size,
// zero-padded where the translation came out shorter. 0, or the translation's code.
std::uint16_t putFixedText(RequestWriter& w, const VariantPolicy& policy,
                           std::span<const char> text, XCB* xcb);

// Whether the server is an older host: its active entry's host type holds "600" and its host
// class is below 3.
bool isOlderHost(const char* server);

}  // namespace merl::request
