// AdeOpenList2 and VDEOpenList2: list streams of the host's project manager ("PJM") and of the
// file lists of other host kinds, by server type.

#include <strings.h>

#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/transport/internal_error.h"
#include "request/streams/lifecycle/open_variant.h"
#include "request/streams/transport/session.h"

namespace merl::request {

namespace {

const OpenVariant kAdeList2Variant{false, kClassicPolicy, "AdeOpenList2", "ADEOPENLIST2", ""};
const OpenVariant kVdeList2Variant{true, kDaemonPolicy, "VDEOpenList2", "VDEOPENLIST2",
                                   "VDEOPNLST2"};

// Both variants report a failed allocation of the stream alike.
constexpr char kAllocationFailure[] = "ADEOPENLIST2: UNABLE TO ALLOOCATE ADECB";
constexpr std::uint16_t kUnknownServerType = 640;
constexpr std::uint8_t kListCacheKind = 2;
constexpr int kListReplyRoom = 512;
constexpr std::size_t kOpenFlagsOffset = kReplyHeaderSize;
constexpr std::size_t kPartSelectorOffset = kReplyHeaderSize + 4;
constexpr std::uint32_t kSessionFlags = 0xFF;

enum ListOpcode : std::uint8_t {
  kOpProjectList = kOpPartList,  // 21
  kOpQkFileList = 22,
  kOpTksFileList = 23,
  kOpFileList600 = 24,
};

struct ServerType {
  const char* name;
  std::uint8_t opcode;
};
constexpr std::array kServerTypes{
    ServerType{"PJM", kOpProjectList}, ServerType{"NFSQK", kOpQkFileList},
    ServerType{"NFSTKS", kOpTksFileList}, ServerType{"NFS600", kOpFileList600}};

// The opcode of a server type (any case), or 0 for a type not known.
std::uint8_t opcodeOf(const char* type) {
  if (type == nullptr) return 0;
  for (const ServerType& known : kServerTypes)
    if (::strcasecmp(type, known.name) == 0) return known.opcode;
  return 0;
}

// Sends the list request, reads its reply and, when the stream fills the cache, opens the
// shadow file for writing; then takes the reply's open flags and field mask.
std::uint16_t openOnHost(const OpenVariant& variant, const char* server, const ADELIBIN& in,
                         ADECB& adecb) {
  if (!variant.daemon) {
    std::uint16_t rc = AdeAcquireSession(server, in.flags & kSessionFlags, &adecb.channel);
    adecb.sessionTaken = rc == kAdeOk;
    if (rc != kAdeOk) return rc;
  }
  ServerXcb xcbCopy = variant.xcb(adecb);
  XCB* xcb = xcbCopy.get();
  // The daemon path's connection record is given back on every way out once it was taken.
  struct XcbRelease {
    const char* server;
    ~XcbRelease() {
      if (server != nullptr) VDEFreeXCB(server);
    }
  } release{variant.daemon ? server : nullptr};
  std::vector<std::uint8_t> request;
  // Every character may take three bytes in the host CCSID.
  if (!allocate(
          request,
          kRequestHeaderSize + 8 + 4 + 3 * (std::strlen(in.serverType) + std::strlen(in.listSpec)),
          std::string(variant.name) + ": Allocate request"))
    return kAdeNoMemory;
  RequestWriter w(variant.policy, request, xcb);
  w.header(adecb.opcode == kOpProjectList ? kRequestProjectList : kRequestPartFileList);
  w.u32(in.flags & kHostFlagsMask);
  w.u32(in.fieldMask);
  w.llString(in.serverType);
  w.llString(in.listSpec);
  if (w.rc() != kAdeOk) return w.rc();
  if (std::uint16_t rc = variant.send(adecb, w.written()); rc != kAdeOk) return rc;

  std::uint8_t reply[kListReplyRoom];
  int received = 0;
  if (std::uint16_t rc = variant.receive(adecb, reply, kListReplyRoom, &received); rc != kAdeOk)
    return rc;
  if (received < static_cast<int>(kPartSelectorOffset + 4)) return kAdeTransportFailed;
  if (adecb.cacheWrite) {
    if (const std::uint16_t opened = openShadowFill(
            variant, adecb, std::string(variant.upperName) + ": LSF FOPEN (WRITE) FAIL FOR %s.");
        opened != kAdeOk)
      return opened;
  }
  adecb.openFlags = variant.policy.getU32(reply + kOpenFlagsOffset) | (in.flags & kSessionFlags);
  adecb.partSelector = variant.policy.getU32(reply + kPartSelectorOffset);
  return kAdeOk;
}

std::uint16_t openList2(const OpenVariant& variant, const char* server, const ADELIBIN* in,
                        ADECB** out) {
  const bool local = isLocalServer(server);
  if (server == nullptr || in == nullptr || in->listSpec == nullptr || out == nullptr ||
      (!local && in->serverType == nullptr))
    return kAdeTransportFailed;
  *out = new (std::nothrow) ADECB;
  if (*out == nullptr) {
    adeInternalError(kAllocationFailure);
    return kAdeNoMemory;
  }
  ADECB& adecb = **out;
  if (variant.daemon) std::memcpy(adecb.programName, variant.programName, kProgramNameSize);
  if (!local) {
    adecb.opcode = opcodeOf(in->serverType);
    if (adecb.opcode == 0) return kUnknownServerType;
    adecb.openFlags = in->flags;
    adecb.partSelector = in->fieldMask;
    adecb.listOption = in->listOption;
    setServer(adecb, server);
  }
  if (local || adecb.opcode == kOpFileList600) {
    // The member list makes a stream of its own.
    AdeFreeADECB(*out);
    *out = nullptr;
    return variant.daemon ? VDEOpenList(server, in->listSpec, in->flags, out)
                          : AdeOpenList(server, in->listSpec, in->flags, out);
  }
  if (in->flags & kOpenUseCache) {
    // The list's kind of cache entry keys the selection under the field mask.
    const ShadowLookup lookup{
        adecb.server,
        kListCacheKind,
        in->fieldMask,
        in->listSpec,
        {reinterpret_cast<const std::uint8_t*>(in->listSpec), std::strlen(in->listSpec)}};
    std::uint16_t rc = kAdeOk;
    if (openShadowFile(adecb, lookup,
                       std::string(variant.upperName) + ": LSF FOPEN (READ) FAIL FOR %s.", &rc))
      return rc;
  }
  return openOnHost(variant, server, *in, adecb);
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeOpenList2(const char* server, const ADELIBIN* in, ADECB** out) {
  return runExport("AdeOpenList2", kExportFailed, kExportNoMemory,
                   [&]() -> std::uint16_t { return openList2(kAdeList2Variant, server, in, out); });
}

extern "C" std::uint16_t VDEOpenList2(const char* server, const ADELIBIN* in, ADECB** out) {
  return runExport("VDEOpenList2", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    if (isLocalServer(server) || daemonPath().isVDEServer(server) == 0)
      return AdeOpenList2(server, in, out);
    return openList2(kVdeList2Variant, server, in, out);
  });
}
