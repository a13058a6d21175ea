#pragma once
// What the member services (lock, file information, dates, deletion; declared in
// request/ktxcreq.h) share: the variant of one request, its session and ADECB, and the checks of
// what goes out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "request/ktxcreq.h"
#include "request/streams/transfer/member_transfer.h"
#include "request/streams/lifecycle/open_variant.h"

namespace merl::request {

// The variant of one member service. On the daemon variant the allocation is reported under the
// name of `open` and the session is acquired before the ADECB is made, unless
// `acquireAfterAllocation`.
struct ServiceVariant {
  OpenVariant open;
  bool acquireAfterAllocation = false;
};

// One request and its reply under the server's session; the session and the ADECB are given
// back when the object goes.
class ServiceCall {
 public:
  explicit ServiceCall(const ServiceVariant& variant) : variant_(variant) {}

  // Acquires the session of `server` with the low byte of `options`, makes the ADECB and a
  // request buffer of `requestRoom` bytes, and starts the request `code`: 0, or the session's
  // code, or 13.
  std::uint16_t begin(const char* server, std::uint32_t options, std::size_t requestRoom,
                      AdeRequestCode code);
  // The request's writer, translating to the CCSID of the server's connection record.
  RequestWriter& writer() { return *writer_; }
  bool daemon() const { return variant_.open.daemon; }
  // The connection record whose CCSID the request's and the answer's texts are in: the copy
  // taken when the request began.
  XCB* xcb() { return xcb_.get(); }
  // Sends the request written and reads the first record of the answer into `reply`: the
  // reply's code (0 success), or the writer's or the send's; *received the bytes of the record.
  std::uint16_t exchange(std::span<std::uint8_t> reply, std::size_t* received);
  // AdeDecodeFileInfo or VDEDecodeFileInfo with the server's connection record.
  std::uint16_t decodeFileInfo(std::uint32_t selector, std::span<const std::uint8_t> source,
                               std::span<char> target, bool wantPartName);

 private:
  std::uint16_t acquire(const char* server, std::uint32_t options);

  const ServiceVariant& variant_;
  TransferAdecb adecb_{nullptr, AdeFreeADECB};
  ServerXcb xcb_;
  std::vector<std::uint8_t> request_;
  std::optional<RequestWriter> writer_;
};

// Whether a stamp that is to go out is longer than a stamp may be (14 bytes).
bool stampTooLong(const MemberStamp* stamp);

// Room for a request of a header, a few numbers and the texts of `texts` bytes in all: every
// text may take three times its length in the host CCSID, and its length field.
std::size_t requestRoom(std::size_t texts, std::size_t count);

}  // namespace merl::request
