// AdeOpenGet, VDEOpenGet and their bodies: a member opened for reading with its file information
// and stamp, from the editor, the cache, a workstation file or the host.

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/transport/block_queue.h"
#include "request/streams/transport/internal_error.h"
#include "request/streams/local/local_server.h"
#include "request/streams/members/member_stamp.h"
#include "request/streams/lifecycle/open_variant.h"
#include "request/streams/transport/session.h"
#include "request/streams/lifecycle/stream_hooks.h"

namespace merl::request {

namespace {

const OpenVariant kAdeGetVariant{false, kClassicPolicy, "AdeBlockOpenGet", "ADEBLOCKOPENGET", ""};
const OpenVariant kVdeGetVariant{true, kDaemonPolicy, "VDEBlockOpenGet", "VDEBLOCKOPENGET",
                                 "VDEOPENGET"};

constexpr std::size_t kGetReplySize = 1024;
constexpr std::size_t kCacheWriterBufferSize = 4101;
constexpr std::size_t kSelectorEnd = kReplyHeaderSize + 4;
constexpr int kEditorDocumentOpen = 3;

// The attribute of a shadow file that holds the member's file information for these flags.
std::string fileInfoAttribute(std::uint32_t flags) {
  char name[32];
  std::snprintf(name, sizeof name, ".FILEINFO.%08lX",
                static_cast<unsigned long>(flags & ~kOpenRefreshCache));
  return name;
}

// Reads an attribute of the shadow file into `target` (room `room`); its code.
std::uint16_t readAttribute(const std::string& path, const char* name, void* target,
                            std::size_t room) {
  // The value comes back NUL-terminated: a value that fills the room needs one byte more.
  std::vector<char> value(room + 1);
  auto length = static_cast<std::uint16_t>(value.size());
  const std::uint16_t rc = PRXGetEA(path.c_str(), name, nullptr, value.data(), &length);
  if (rc == kAdeOk) std::memcpy(target, value.data(), room);
  return rc;
}

// Looks for the member among the editor's documents. True when the open ends here with *rc.
bool openInEditor(ADECB& adecb, const char* server, const char* member, char* info,
                  std::uint16_t infoLength, std::uint16_t* rc) {
  StreamHooks& hooks = streamHooks();
  std::string command = "NOACT FIND ";
  if (server == nullptr || std::strcmp(server, "LOCAL") != 0)
    command.append("<").append(server ? server : "").append(">");
  command.append(member ? member : "");
  auto block = std::make_unique<std::array<std::uint8_t, kEditorBlockSize>>();
  const int found = hooks.editInvokeCommand(block->data(), "GODOC", command.c_str());
  if (found == 0 || found == kEditorDocumentOpen) {
    hooks.editLockEdit(block->data());
    if (info != nullptr) std::memset(info, 0, infoLength);
    adecb.editDoc = std::move(block);
    adecb.opcode = kOpEditorDocument;
    adecb.openFlags |= kOpenEditorDocument;
    *rc = kAdeOk;
    return true;
  }
  if (found < 0) {
    *rc = kAdeSessionFailed;
    return true;
  }
  return false;
}

// Serves the member from its shadow file, when one serves it. True when the open ends here.
bool openFromCache(ADECB& adecb, const char* member, char* info, std::uint16_t infoLength,
                   MemberStamp* stamp, std::uint16_t* rc) {
  StreamHooks& hooks = streamHooks();
  const std::uint32_t flags = adecb.openFlags;
  std::uint16_t code = kAdeOk;
  const ShadowLookup lookup{adecb.server, kOpMemberRead, flags, member, {}};
  if (!hooks.locateShadowFile(lookup, &adecb.shadowPath, &code)) {
    *rc = code;
    return code != kAdeOk;
  }
  adecb.cacheWrite =
      ((flags & kOpenRefreshCache) || code == kCacheNewShadowFile) && adecb.server[0];
  if (adecb.cacheWrite) return false;
  struct stat st {};
  if (::stat(adecb.shadowPath.c_str(), &st) == 0 && st.st_size == 0) {
    *rc = kAdeCacheEmpty;
    return true;
  }
  if (flags != 0 && info != nullptr) {
    auto length = infoLength;
    if (const std::uint16_t got = PRXGetEA(
            adecb.shadowPath.c_str(), fileInfoAttribute(flags).c_str(), nullptr, info, &length);
        got != kAdeOk)
      reportCache("LSF FILEINFO PRXGETEA RC = %X FROM %s.", got, adecb.shadowPath);
  }
  if ((flags & kOpenStamp) && stamp != nullptr) {
    if (const std::uint16_t got =
            readAttribute(adecb.shadowPath, ".LOCKINFO", stamp->bytes, kMemberStampSize);
        got != kAdeOk)
      reportCache("LSF LOCKINFO PRXGETEA RC = %X FROM %s.", got, adecb.shadowPath);
  }
  if (readAttribute(adecb.shadowPath, ".PJMNAME", adecb.partName, kPartNameSize - 1) == kAdeOk) {
    adecb.partName[kPartNameSize - 1] = '\0';
    adecb.partNames = adecb.partName[0] != '\0';
  }
  adecb.server[0] = '\0';
  *rc = AdeLocalOpenRead(adecb.shadowPath.c_str(), nullptr, flags & ~kOpenEditorDocument, info,
                         infoLength, stamp, &adecb);
  return true;
}

// Stores the shadow file's attributes and makes the writer that the reads fill it through.
std::uint16_t prepareCacheFill(const OpenVariant& variant, ADECB& adecb, const char* info,
                               std::uint16_t infoLength, const MemberStamp* stamp, bool withStamp) {
  std::vector<const char*> names{".MERLCACHEVERSION"};
  std::vector<const char*> values{"V3R6M0"};
  std::vector<std::uint16_t> lengths{7};
  if (withStamp) {
    names.push_back(".LOCKINFO");
    values.push_back(reinterpret_cast<const char*>(stamp->bytes));
    lengths.push_back(kMemberStampSize);
  }
  const std::string infoName = fileInfoAttribute(adecb.openFlags);
  names.push_back(infoName.c_str());
  values.push_back(info);
  lengths.push_back(info ? infoLength : 0);
  const bool withPartName = adecb.partNames && adecb.partName[0] != '\0';
  names.push_back(".PJMNAME");
  values.push_back(withPartName ? adecb.partName : nullptr);
  lengths.push_back(withPartName ? static_cast<std::uint16_t>(std::strlen(adecb.partName) + 1) : 0);
  names.push_back(nullptr);
  if (const std::uint16_t set =
          PRXSetEAs(adecb.shadowPath.c_str(), names.data(), values.data(), lengths.data(), nullptr);
      set != kAdeOk) {
    // The stream reads from the host all the same; it fills no cache.
    reportCache(std::string(variant.upperName) + " - LSF PRXSETEAS RC = %X TO %s.", set,
                adecb.shadowPath);
    return kAdeOk;
  }
  auto* writer = new (std::nothrow) ADECB;
  if (writer == nullptr) {
    reportAllocationFailure(variant, "Allocate ADECB for LSF");
    return kAdeNoMemory;
  }
  writer->opcode = kOpMemberWrite;
  writer->openFlags = adecb.openFlags;
  adecb.cacheWriter = writer;
  if (const std::uint16_t rc =
          AdeLocalOpenWrite(adecb.shadowPath.c_str(), nullptr,
                            adecb.openFlags & ~kOpenEditorDocument, nullptr, writer);
      rc != kAdeOk)
    return rc;
  if (writer->ioBuffer.empty() &&
      !allocate(writer->ioBuffer, kCacheWriterBufferSize,
                std::string(variant.name) + ": Allocate buffer for LSF"))
    return kAdeNoMemory;
  return kAdeOk;
}

std::uint16_t openGet(const OpenVariant& variant, const char* server, const char* member,
                      const char* secondName, std::uint32_t flags, char* info,
                      std::uint16_t infoLength, MemberStamp* stamp, BlockTicket slot, ADECB** out) {
  if (out == nullptr) return kAdeNotAvailable;
  *out = nullptr;
  if (const std::uint16_t rc = newAdecb(variant, out); rc != kAdeOk) return rc;
  ADECB& adecb = **out;
  adecb.opcode = kOpMemberRead;
  adecb.openFlags = flags;
  if (!isLocalServer(server)) setServer(adecb, server);

  std::uint16_t rc = kAdeOk;
  if ((flags & kOpenEditorFirst) && openInEditor(adecb, server, member, info, infoLength, &rc))
    return rc;
  if ((flags & kOpenUseCache) && openFromCache(adecb, member, info, infoLength, stamp, &rc))
    return rc;
  if (adecb.server[0] == '\0')
    return AdeLocalOpenRead(member, secondName, flags, info, infoLength, stamp, &adecb);

  if (variant.daemon) {
    rc = AdeAcquireSession(adecb.server, flags & 0xFF, &adecb.channel);
  } else {
    BlockTurn turn(adecb.server, flags, slot);
    if (turn.rc() != 0) return static_cast<std::uint16_t>(turn.rc());
    rc = AdeAcquireSession(adecb.server, flags & 0xFF, &adecb.channel);
    turn.release();  // the turn covers the acquisition only
  }
  adecb.sessionTaken = rc == kAdeOk;
  if (rc != kAdeOk) return rc;

  ServerXcb xcbCopy = variant.xcb(adecb);
  XCB* xcb = xcbCopy.get();
  std::uint8_t buffer[kGetReplySize];
  RequestWriter w(variant.policy, buffer, xcb);
  w.header(kRequestGetMember);
  w.u32(flags & kHostFlagsMask);
  w.byte(static_cast<std::uint8_t>(flags & kOpenModeBits));
  w.llString(member);
  w.llString(secondName);
  if (w.rc() != kAdeOk) return w.rc();
  if (rc = variant.send(adecb, w.written()); rc != kAdeOk) return rc;
  int received = 0;
  if (rc = variant.receive(adecb, buffer, sizeof buffer, &received); rc != kAdeOk) return rc;

  if (!allocate(
          adecb.ioBuffer, kMemberIoBufferSize,
          variant.daemon ? "VDEOpenGet: Allocate I/O buffer" : "AdeOpenGet: Allocate I/O buffer"))
    return kAdeNoMemory;
  if (received < static_cast<int>(kSelectorEnd)) return kAdeTransportFailed;
  const std::uint32_t selector = variant.policy.getU32(buffer + kReplyHeaderSize) | (flags & 0xFF);
  std::span<const std::uint8_t> data{buffer + kSelectorEnd,
                                     static_cast<std::size_t>(received) - kSelectorEnd};
  MemberStamp received_stamp{};
  MemberStamp* stampTarget = stamp ? stamp : &received_stamp;
  const bool withStamp = (selector & kOpenStamp) != 0;
  if (withStamp) {
    std::size_t consumed = 0;
    if (rc = copyMemberStamp(data, stampTarget->bytes, &consumed); rc != kAdeOk) return rc;
    data = data.subspan(consumed);
  }
  adecb.partNames = carriesPartNames(adecb.server);
  std::uint16_t infoUsed = 0;
  if (info != nullptr) {
    rc = variant.decodeFileInfo(selector, data, {info, infoLength}, &infoUsed, xcb,
                                adecb.partNames != 0);
    if (rc != kAdeOk) return rc;
  }
  if (!adecb.cacheWrite) return kAdeOk;
  return prepareCacheFill(variant, adecb, info, infoUsed, stampTarget, withStamp);
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeBlockOpenGet(const char* server, const char* member,
                                         const char* secondName, std::uint32_t flags, char* info,
                                         std::uint16_t infoLength, MemberStamp* stamp,
                                         BlockTicket slot, ADECB** out) {
  return runExport("AdeBlockOpenGet", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return openGet(kAdeGetVariant, server, member, secondName, flags, info, infoLength, stamp, slot,
                   out);
  });
}

extern "C" std::uint16_t VDEBlockOpenGet(const char* server, const char* member,
                                         const char* secondName, std::uint32_t flags, char* info,
                                         std::uint16_t infoLength, MemberStamp* stamp,
                                         BlockTicket slot, ADECB** out) {
  return runPairExport(
      "VDEBlockOpenGet", kExportFailed, kExportNoMemory, server,
      [&]() -> std::uint16_t {
        return AdeBlockOpenGet(server, member, secondName, flags, info, infoLength, stamp, slot,
                               out);
      },
      [&]() -> std::uint16_t {
        return openGet(kVdeGetVariant, server, member, secondName, flags, info, infoLength, stamp,
                       slot, out);
      });
}

extern "C" std::uint16_t AdeOpenGet(const char* server, const char* member, const char* secondName,
                                    std::uint32_t flags, char* info, std::uint16_t infoLength,
                                    MemberStamp* stamp, ADECB** out) {
  return runExport("AdeOpenGet", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return AdeBlockOpenGet(server, member, secondName, flags, info, infoLength, stamp, 0, out);
  });
}

extern "C" std::uint16_t VDEOpenGet(const char* server, const char* member, const char* secondName,
                                    std::uint32_t flags, char* info, std::uint16_t infoLength,
                                    MemberStamp* stamp, ADECB** out) {
  return runExport("VDEOpenGet", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return VDEBlockOpenGet(server, member, secondName, flags, info, infoLength, stamp, 0, out);
  });
}
