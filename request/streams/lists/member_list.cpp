// AdeOpenList and VDEOpenList: a list stream of members, files or libraries from a selection
// text, whose member-type selection is applied on the workstation.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/local/local_server.h"
#include "request/streams/transfer/member_transfer.h"
#include "request/streams/lifecycle/open_variant.h"
#include "request/streams/transport/session.h"

namespace merl::request {

namespace {

const OpenVariant kAdeListVariant{false, kClassicPolicy, "AdeOpenList", "ADEOPENLIST", ""};
const OpenVariant kVdeListVariant{true, kDaemonPolicy, "VDEOpenList", "VDEOPENLIST", "VDEOPNLST "};

constexpr char kTypeKeyword[] = "MBRTYPE(";
constexpr char kAllTypes[] = "*ALL";
constexpr char kFieldNames[] = " FLDNAME(";
// Asks the host for the member type in every list record, for the filter to look at.
constexpr std::uint32_t kListWithType = 0x08000000;
constexpr int kListReplyRoom = 1024;
constexpr std::size_t kSelectorOffset = kReplyHeaderSize;

// Takes the member-type selection out of `selection` (the open's own copy) into the stream's
// filter and asks the host for every type instead. 0, or 13 when the filter cannot be kept.
std::uint16_t takeTypeFilter(const OpenVariant& variant, std::string& selection, ADECB& adecb,
                             std::uint32_t* options) {
  const std::size_t keyword = selection.find(kTypeKeyword);
  if (keyword == std::string::npos) return kAdeOk;
  const std::size_t start = keyword + std::strlen(kTypeKeyword);
  const std::size_t end = selection.find(')', start);
  if (end == std::string::npos || end - start <= 1) return kAdeOk;  // "*" alone is no filter
  const std::size_t length = end - start;
  // Owned by the stream and given back with free by its teardown.
  auto* filter = static_cast<char*>(std::malloc(length + 1));
  if (filter == nullptr) {
    reportAllocationFailure(variant, "Allocate type filter");
    return kAdeNoMemory;
  }
  std::memcpy(filter, selection.data() + start, length);
  filter[length] = '\0';
  adecb.typeFilter = filter;
  adecb.filterOn = 1;
  *options |= kListWithType;
  selection.replace(start, length, kAllTypes);
  return kAdeOk;
}

// Sends the list request on the host variant and reads its reply; 0 with the stream's open flags
// set from the reply's item selector.
std::uint16_t openOnHost(const OpenVariant& variant, const char* server,
                         const std::string& selection, std::uint32_t options, ADECB& adecb) {
  std::uint16_t rc = AdeAcquireSession(server, options & 0xFF, &adecb.channel);
  adecb.sessionTaken = rc == kAdeOk;
  if (rc != kAdeOk) return rc;

  std::vector<std::uint8_t> request;
  // Every character may take three bytes in the host CCSID.
  if (!allocate(request, kRequestHeaderSize + 4 + 2 + 3 * selection.size(),
                std::string(variant.name) + ": Allocate request"))
    return kAdeNoMemory;
  ServerXcb xcbCopy = variant.xcb(adecb);
  XCB* xcb = xcbCopy.get();
  RequestWriter w(variant.policy, request, xcb);
  w.header(kRequestList);
  w.u32(options & kHostFlagsMask);
  w.llString(selection.c_str());
  // The selection's translation sets a daemon-served alias up; without a host CCSID it was not.
  if (variant.daemon) {
    if (rc = aliasSetUpState(server); rc != kAdeOk) return rc;
  }
  if (w.rc() != kAdeOk) return w.rc();
  if (rc = variant.send(adecb, w.written()); rc != kAdeOk) return rc;

  std::uint8_t reply[kListReplyRoom];
  int received = 0;
  if (rc = variant.receive(adecb, reply, kListReplyRoom, &received); rc != kAdeOk) return rc;
  if (received < static_cast<int>(kSelectorOffset + 4)) return kAdeTransportFailed;
  adecb.openFlags = (options & 0xFF) | variant.policy.getU32(reply + kSelectorOffset);
  adecb.withFieldNames = selection.find(kFieldNames) != std::string::npos;
  adecb.partNames = carriesPartNames(server);
  return kAdeOk;
}

std::uint16_t openList(const OpenVariant& variant, const char* server, const char* selection,
                       std::uint32_t options, ADECB** out) {
  if (out == nullptr) return kAdeTransportFailed;
  *out = nullptr;
  if (const std::uint16_t rc = newAdecb(variant, out); rc != kAdeOk) return rc;
  ADECB& adecb = **out;
  adecb.opcode = kOpList;
  adecb.openFlags = options;
  const bool local = isLocalServer(server);
  setServer(adecb, local ? nullptr : server);

  std::uint16_t rc = kAdeOk;
  try {
    // The request is built from a copy: the caller's text is never changed, also when the open
    // fails, and a type selection shorter than "*ALL" has no room to be replaced in place.
    std::string text = selection != nullptr ? selection : "";
    rc = takeTypeFilter(variant, text, adecb, &options);
    if (rc == kAdeOk) {
      rc = local ? AdeLocalOpenList(selection != nullptr ? text.c_str() : nullptr, options, &adecb)
                 : openOnHost(variant, server, text, options, adecb);
    }
  } catch (const std::bad_alloc&) {
    reportAllocationFailure(variant, "Allocate selection");
    rc = kAdeNoMemory;
  }
  if (rc != kAdeOk) {
    AdeFreeADECB(*out);
    *out = nullptr;
  }
  return rc;
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeOpenList(const char* server, const char* selection,
                                     std::uint32_t options, ADECB** out) {
  return runExport("AdeOpenList", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return openList(kAdeListVariant, server, selection, options, out);
  });
}

extern "C" std::uint16_t VDEOpenList(const char* server, const char* selection,
                                     std::uint32_t options, ADECB** out) {
  return runPairExport(
      "VDEOpenList", kExportFailed, kExportNoMemory, server,
      [&]() -> std::uint16_t { return AdeOpenList(server, selection, options, out); },
      [&]() -> std::uint16_t {
        return openList(kVdeListVariant, server, selection, options, out);
      });
}
