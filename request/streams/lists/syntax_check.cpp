// AdeOpenSyntaxCheck: a source text sent to the host for a syntax check; the host's first answer
// comes back with the open, the others are read from the stream.

#include <algorithm>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/lifecycle/open_variant.h"
#include "request/streams/transport/session.h"

namespace merl::request {

namespace {

// Allocations are reported as AdeOpen's.
const OpenVariant kSyntaxVariant{false, kClassicPolicy, "AdeOpen", "ADEOPEN", ""};

constexpr std::size_t kWorkOverhead = 14;
constexpr std::size_t kWorkMax = 65520;
constexpr std::uint16_t kAdeSyntaxErrors = 577;
constexpr std::uint8_t kSyntaxCheckByte = 1;
constexpr std::size_t kAnswerOffset = kReplyHeaderSize + 2;

// Sends the request and places the answer; the stream holds the session.
std::uint16_t check(ADECB& adecb, std::uint32_t options, const AdeSyntaxRequest& request,
                    AdeSyntaxReply& reply, std::vector<std::uint8_t>& work) {
  std::uint16_t rc = AdeAcquireSession(adecb.server, options & 0xFF, &adecb.channel);
  adecb.sessionTaken = rc == kAdeOk;
  if (rc != kAdeOk) return rc;
  if (request.text == nullptr && request.length != 0) return kAdeTransportFailed;

  ServerXcb xcbCopy = kSyntaxVariant.xcb(adecb);
  XCB* xcb = xcbCopy.get();
  RequestWriter w(kClassicPolicy, work, xcb);
  w.header(kRequestSyntaxCheck);
  w.u32(options);
  w.byte(kSyntaxCheckByte);
  if (request.length == 0)
    w.u16(0);
  else
    w.llString(request.text, request.length);
  if (w.rc() != kAdeOk) return w.rc();
  if (rc = kSyntaxVariant.send(adecb, w.written()); rc != kAdeOk) return rc;
  int received = 0;
  rc = kSyntaxVariant.receive(adecb, work.data(), static_cast<int>(work.size()), &received);
  if (rc != kAdeOk && rc != kAdeSyntaxErrors) {
    reply.length = 0;
    return rc;
  }
  const std::size_t got = static_cast<std::size_t>(received);
  if (got < kAnswerOffset) return kAdeTransportFailed;
  reply.length = readU16BE(work.data() + kReplyHeaderSize);
  // The length is the host's: only what was received, and only what the caller has room for,
  // is translated.
  const std::size_t capacity = reply.buffer != nullptr ? reply.capacity : 0;
  const std::size_t n = std::min({std::size_t{reply.length}, got - kAnswerOffset, capacity});
  std::size_t produced = 0;
  if (n > 0 && translateInto(kClassicPolicy, kFromHost,
                             {reinterpret_cast<const char*>(work.data() + kAnswerOffset), n},
                             {reply.buffer, capacity}, xcb, &produced) != kAdeOk)
    return kAdeTranslationFailed;
  if (produced < capacity) reply.buffer[produced] = '\0';
  return rc;
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeOpenSyntaxCheck(const char* server, std::uint32_t options,
                                            const AdeSyntaxRequest* request, AdeSyntaxReply* reply,
                                            ADECB** out) {
  return runExport("AdeOpenSyntaxCheck", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    if (request == nullptr || reply == nullptr || out == nullptr) return kAdeTransportFailed;
    *out = nullptr;
    std::size_t workSize = std::size_t{request->length} + kWorkOverhead;
    if (workSize > kWorkMax) return kAdeBufferTooSmall;
    workSize = std::max<std::size_t>(workSize, reply->capacity);

    if (const std::uint16_t rc = newAdecb(kSyntaxVariant, out); rc != kAdeOk) return rc;
    ADECB& adecb = **out;
    std::uint16_t rc = kAdeOk;
    std::vector<std::uint8_t> work;
    if (!allocate(work, workSize, "AdeOpenSyntaxCheck: Allocate Request/Reply work Buffer")) {
      rc = kAdeNoMemory;
    } else {
      adecb.openFlags = options;
      adecb.opcode = kOpSyntaxCheck;
      setServer(adecb, server);
      rc = isLocalServer(server) ? std::uint16_t{kAdeTransportFailed}
                                 : check(adecb, options, *request, *reply, work);
    }
    if (rc != kAdeOk && rc != kAdeSyntaxErrors) {
      AdeFreeADECB(*out);
      *out = nullptr;
    }
    return rc;
  });
}
