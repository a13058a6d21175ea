// AdeCheckObject and VDECheckObject: the host's check of an object LIBRARY/FILE(MEMBER), kept in
// the shadow-file cache on request (key kind 5, one CHKOUT record).

#include <array>
#include <cstring>
#include <string>

#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "outside/ktxcvfyn/ktxcvfyn.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/services/language/language_answers.h"
#include "request/services/language/language_cache.h"
#include "request/services/language/language_call.h"
#include "request/streams/transfer/member_transfer.h"

namespace merl::request {

namespace {

const ServiceVariant kAdeVariant{{false, kClassicPolicy, "AdeCheckObject", "ADECHECKOBJECT", ""}};
const ServiceVariant kVdeVariant{
    {true, kDaemonPolicy, "VDEGetFile", "VDECHECKOBJECT", "VDECHKOBJ "}};
constexpr std::size_t kReplyCapacity = 256;
constexpr std::uint8_t kCheckObjectKind = 5;
constexpr std::uint16_t kBadName = 295;
constexpr int kMemberNameKind = 2;

ShadowFileTexts textsOf(const char* readName) {
  const std::string read = std::string(readName) + ": LSF ";
  return {read + "FOPEN (READ) FAIL FOR %s.",
          read + "FREAD, BAD RECORD FROM %s.",
          read + "FREAD, BAD DATA FROM %s.",
          "ADECHECKOBJECT: LSF FOPEN (WRITE) FAIL FOR %s.",
          "ADECHECKOBJECT: LSF FWRITE ERROR, (CHKOUT) RECORD TO %s.",
          "ADECHECKOBJECT: LSF FWRITE ERROR, (CHKOUT) DATA TO %s.",
          read + "FREAD, BAD DATA SIZE FROM %s.",
          "ADECHECKOBJECT - LSF PRXSETEAS RC = %X TO %s."};
}
const ShadowFileTexts kAdeTexts = textsOf("ADECHECKOBJECT");
const ShadowFileTexts kVdeTexts = textsOf("VDECHECKOBJECT");

// The member part of "LIBRARY/FILE(MEMBER)": read from the left, double quotes switch quoting
// on and off; outside quotes a '(' (member start) needs a '/' before it, a ')' (member end, where
// the scan stops) a '/' or a '('. False for a name without both or with an empty member part.
bool memberPartOf(const std::string& name, std::string* member) {
  bool quoted = false, slash = false;
  std::size_t start = std::string::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == '/') {
      slash = true;
    } else if (c == '(') {
      if (!slash) return false;
      start = i + 1;
    } else if (c == ')') {
      if (start == std::string::npos || i == start) return false;
      *member = name.substr(start, i - start);
      return true;
    }
  }
  return false;
}

// The object type key as the cache keys it: four u16 little-endian.
std::array<std::uint8_t, 8> keyImage(const ObjectTypeKey& key) {
  std::array<std::uint8_t, 8> image{};
  putU16LE(image.data(), key.checkKind);
  putU16LE(image.data() + 2, key.access);
  putU16LE(image.data() + 4, key.third);
  putU16LE(image.data() + 6, key.fourth);
  return image;
}

std::uint16_t checkObject(const ServiceVariant& variant, const ShadowFileTexts& texts,
                          const char* server, const char* objectName, const ObjectTypeKey* key,
                          CHKOUT* chkout, std::uint32_t flags) {
  if (objectName == nullptr || key == nullptr || chkout == nullptr) return kAdeTransportFailed;
  std::memset(chkout, 0, sizeof *chkout);
  std::string member;
  if (!memberPartOf(objectName, &member)) return kBadName;
  if (member != "*" && VfyOS6Name(server, member.c_str(), kMemberNameKind, nullptr) != 0)
    return kBadName;
  // Only the classic variant reaches a STRMERL job of an older release.
  const bool olderForm = !variant.open.daemon && isOlderHost(server);
  const auto image = keyImage(*key);
  auto ask = [&] {
    return askLanguageService(
        variant, server, flags & kTransferSessionFlags, kRequestCheckObject,
        requestRoom(std::strlen(objectName), 4), kReplyCapacity,
        std::string(variant.open.name) + ": Allocate data buffer",
        [&](RequestWriter& w, XCB*) {
          w.llString(objectName);
          for (std::uint16_t value : {key->checkKind, key->access, key->third, key->fourth})
            w.u16(value);
          return std::uint16_t{kAdeOk};
        },
        [&](std::span<const std::uint8_t> reply, XCB* xcb, std::uint16_t) {
          return decodeCheckObject(variant.open.policy, reply, xcb, olderForm, chkout);
        });
  };
  return answerWithCachedRecord({{server, kCheckObjectKind, flags, objectName, image},
                                 texts,
                                 {reinterpret_cast<std::uint8_t*>(chkout), sizeof *chkout},
                                 sizeof *chkout},
                                ask);
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeCheckObject(const char* server, const char* objectName,
                                        const ObjectTypeKey* objectTypeKey, CHKOUT* chkout,
                                        std::uint32_t flags) {
  return runExport("AdeCheckObject", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return checkObject(kAdeVariant, kAdeTexts, server, objectName, objectTypeKey, chkout, flags);
  });
}

extern "C" std::uint16_t VDECheckObject(const char* server, const char* objectName,
                                        const ObjectTypeKey* objectTypeKey, CHKOUT* chkout,
                                        std::uint32_t flags) {
  return runPairExport(
      "VDECheckObject", kExportFailed, kExportNoMemory, server,
      [&]() -> std::uint16_t {
        return AdeCheckObject(server, objectName, objectTypeKey, chkout, flags);
      },
      [&]() -> std::uint16_t {
        return checkObject(kVdeVariant, kVdeTexts, server, objectName, objectTypeKey, chkout,
                           flags);
      });
}
