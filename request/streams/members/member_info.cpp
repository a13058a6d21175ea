// AdeGetFileInfo, AdeSetFileInfo and their daemon-path variants: the file information of a member.

#include <cstring>

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/transport/file_information.h"
#include "request/streams/local/local_member_services.h"
#include "request/streams/members/member_service_call.h"

namespace merl::request {

namespace {

const ServiceVariant kAdeGetInfoVariant{
    {false, kClassicPolicy, "AdeGetFileInfo", "ADEGETFINF", ""}};
const ServiceVariant kVdeGetInfoVariant{
    {true, kDaemonPolicy, "VDEGetFile", "VDEGETFILE", "VDEGETFINF"}};
const ServiceVariant kAdeSetInfoVariant{
    {false, kClassicPolicy, "AdeSetFileInfo", "ADESETFINF", ""}};
const ServiceVariant kVdeSetInfoVariant{
    {true, kDaemonPolicy, "VDEGetFile", "VDEGETFILE", "VDESETFINF"}};

constexpr std::size_t kGetReplyRoom = 512;
constexpr std::size_t kSetReplyRoom = 256;
constexpr std::size_t kItemsOffset = kReplyHeaderSize + 4;
constexpr std::uint32_t kLocalNotAllowed = 0x10;
// A selector names the items wanted: none of its bits is a session flag, so a busy server is
// waited for (its low byte has items of its own, 0x01 among them, that would read as "do not
// wait").
constexpr std::uint32_t kSessionFlags = 0;
// The value texts of a set, in the order they are sent.
constexpr std::uint32_t kValueBits[] = {0x08000000, 0x02000000, 0x00200000};

std::uint16_t getFileInfo(const ServiceVariant& variant, const char* server, const char* member,
                          std::uint32_t selector, char* target, std::uint16_t length) {
  ServiceCall call(variant);
  if (const std::uint16_t rc =
          call.begin(server, kSessionFlags, requestRoom(member ? std::strlen(member) : 0, 1),
                     kRequestGetFileInfo);
      rc != kAdeOk)
    return rc;
  RequestWriter& w = call.writer();
  w.u32(selector & kHostFlagsMask);
  w.byte(static_cast<std::uint8_t>(selector & kOpenModeBits));
  w.llString(member);
  if (w.rc() != kAdeOk) return w.rc();
  // The member name's translation sets the alias up; without a host CCSID it was refused.
  if (call.daemon()) {
    if (const std::uint16_t rc = aliasSetUpState(server); rc != kAdeOk) return rc;
  }
  std::uint8_t reply[kGetReplyRoom];
  std::size_t received = 0;
  const std::uint16_t rc = call.exchange(reply, &received);
  if (rc != kAdeOk && rc != kAdeCacheEmpty) return rc;
  if (received < kItemsOffset) return kAdeTransportFailed;
  std::uint32_t items = readU32BE(reply + kReplyHeaderSize);
  items |= selector & kInfoBinary;
  // A caller asking for every item gets them without the source file's description, which the
  // host sends all the same.
  if (selector == kInfoItems) items &= ~kInfoFileText;
  if (const std::uint16_t decoded = call.decodeFileInfo(
          items, std::span<const std::uint8_t>(reply, received).subspan(kItemsOffset),
          {target, length}, carriesPartNames(server));
      decoded != kAdeOk)
    return decoded;
  return rc;  // 295 with the information is success too
}

std::uint16_t setFileInfo(const ServiceVariant& variant, const char* server, const char* member,
                          const char* values, std::uint32_t selector) {
  // The texts to send, taken one after another from the values.
  std::vector<const char*> texts;
  const char* next = values;
  auto take = [&] {
    texts.push_back(next);
    if (next != nullptr) next += std::strlen(next) + 1;
  };
  if (!(selector & kInfoItems)) {
    take();
  } else {
    for (std::uint32_t bit : kValueBits) {
      if (selector & bit) take();
    }
  }
  std::size_t textBytes = member ? std::strlen(member) : 0;
  for (const char* text : texts) textBytes += text ? std::strlen(text) : 0;

  ServiceCall call(variant);
  if (const std::uint16_t rc = call.begin(
          server, kSessionFlags, requestRoom(textBytes, texts.size() + 1), kRequestSetFileInfo);
      rc != kAdeOk)
    return rc;
  RequestWriter& w = call.writer();
  w.u32(selector & kHostFlagsMask);
  w.byte(0);
  w.llString(member);
  for (const char* text : texts) w.llString(text);
  std::uint8_t reply[kSetReplyRoom];
  std::size_t received = 0;
  return call.exchange(reply, &received);
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeGetFileInfo(const char* server, const char* member,
                                        std::uint32_t selector, char* target,
                                        std::uint16_t length) {
  return runExport("AdeGetFileInfo", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    if (isLocalServer(server)) return localGetFileInfo(member, selector, target, length);
    return getFileInfo(kAdeGetInfoVariant, server, member, selector, target, length);
  });
}

extern "C" std::uint16_t VDEGetFileInfo(const char* server, const char* member,
                                        std::uint32_t selector, char* target,
                                        std::uint16_t length) {
  return runPairExport(
      "VDEGetFileInfo", kExportFailed, kExportFailed, server,
      [&]() -> std::uint16_t { return AdeGetFileInfo(server, member, selector, target, length); },
      [&]() -> std::uint16_t {
        return getFileInfo(kVdeGetInfoVariant, server, member, selector, target, length);
      });
}

extern "C" std::uint16_t AdeSetFileInfo(const char* server, const char* member, const char* values,
                                        std::uint32_t selector) {
  return runExport("AdeSetFileInfo", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    if (isLocalServer(server)) {
      if (selector & kLocalNotAllowed) return kAdeNotAvailable;
      return localSetFileInfo(member, values, selector);
    }
    return setFileInfo(kAdeSetInfoVariant, server, member, values, selector);
  });
}

extern "C" std::uint16_t VDESetFileInfo(const char* server, const char* member, const char* values,
                                        std::uint32_t selector) {
  return runPairExport(
      "VDESetFileInfo", kExportFailed, kExportFailed, server,
      [&]() -> std::uint16_t { return AdeSetFileInfo(server, member, values, selector); },
      [&]() -> std::uint16_t {
        return setFileInfo(kVdeSetInfoVariant, server, member, values, selector);
      });
}
