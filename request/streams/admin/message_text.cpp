// AdeMsgText and VDEMsgText: the texts of a host message as lines of workstation text, kept in
// the shadow-file cache when the caller asks for it.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/members/member_service_call.h"
#include "request/streams/admin/message_items.h"
#include "request/streams/lifecycle/open_variant.h"
#include "request/streams/cache/shadow_record_file.h"
#include "request/streams/lifecycle/stream_hooks.h"

namespace merl::request {

namespace {

const ServiceVariant kAdeMsgTextVariant{{false, kClassicPolicy, "AdeMsgText", "ADEMSGTEXT", ""}};
const ServiceVariant kVdeMsgTextVariant{
    {true, kDaemonPolicy, "VDEGetFile", "VDEMSGTEXT", "VDEMSGTEXT"}};

constexpr std::uint32_t kUseCache = 0x10;
constexpr std::uint32_t kRefreshCache = 0x80;
constexpr std::uint32_t kSessionFlags = 0xFF;
constexpr std::uint32_t kFirstText = 0x10000000;
constexpr std::uint32_t kNumber = 0x80000000;
constexpr std::uint32_t kSecondText = 0x40000000;
constexpr std::uint32_t kThirdText = 0x20000000;
constexpr std::uint8_t kMessageKind = 1;
constexpr std::size_t kShadowPathArea = 323;

// A key whose first byte is a blank or below is an LL field, sent as it is.
bool isTextKey(const char* key) { return static_cast<std::uint8_t>(key[0]) > 0x20; }

// The cache key of a request: the options that shape the answer (which texts, how converted) as
// eight hexadecimal digits, a dot, then the message key (its identifier and message file) as
// text, or the hexadecimal text of the LL field's bytes.
std::string cacheKeyOf(const char* key, std::uint32_t options) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", options & ~kRefreshCache);
  std::string cacheKey = std::string(digits) + ".";
  if (isTextKey(key)) return cacheKey + key;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(key);
  const std::size_t size = 2 + std::size_t{getU16BE(bytes)};
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
    cacheKey += digits;
  }
  return cacheKey;
}

std::string prefixOf(const ServiceVariant& variant) {
  return std::string(variant.open.upperName) + ": LSF ";
}

// Reads the cached text into the caller's buffer: 0; 130 when the text and its NUL do not fit;
// 260 for an empty file; 707 after a report.
std::uint16_t readCached(const ServiceVariant& variant, const std::string& path, char* buffer,
                         std::uint16_t capacity) {
  // Room for the NUL that ends the text.
  std::uint16_t length = capacity - 1;
  const std::uint16_t rc = readShadowFileRecord(prefixOf(variant), path, buffer, &length);
  if (rc == kAdeOk) buffer[length] = '\0';
  return rc;
}

// Writes the text as the shadow file's one record, with the cache's version attribute: 0; 133
// from the record writer; 707 after a report.
std::uint16_t writeCached(const ServiceVariant& variant, const std::string& path,
                          const std::string& text) {
  ShadowFileTexts texts;
  texts.setAttributes = prefixOf(variant) + "PRXSETEAS RC = %X TO %s.";
  markShadowFileVersion(texts, path);
  return writeShadowFileRecord(prefixOf(variant), "(MESSAGE)", "TEXT", path, text.data(),
                               static_cast<std::uint16_t>(text.size()));
}

}  // namespace

std::uint16_t decodeMessageItems(ReplyReader& r, std::uint32_t options, std::uint16_t capacity,
                                 std::string* text) {
  std::vector<char> room(capacity);
  std::vector<std::string> items;
  auto textItem = [&] {
    const std::size_t length = r.llString(room);
    items.emplace_back(room.data(), r.rc() == kAdeOk ? length : 0);
  };
  if (options & kFirstText) textItem();
  if (options & kNumber) {
    // The number's low 16 bits, right-aligned in three characters: only the last three digits.
    char digits[8];
    std::snprintf(digits, sizeof digits, "%3u", static_cast<unsigned>(r.u32() & 0xFFFF));
    const std::string all(digits);
    items.push_back(all.substr(all.size() - 3));
  }
  if (options & kSecondText) textItem();
  if (options & kThirdText) textItem();
  if (r.rc() != kAdeOk) return r.rc();
  text->clear();
  for (std::size_t i = 0; i < items.size(); ++i) *text += (i > 0 ? "\n" : "") + items[i];
  return text->size() + 1 <= capacity ? kAdeOk : kAdeBufferTooSmall;
}

namespace {

// The host's answer into *text.
std::uint16_t askHost(const ServiceVariant& variant, const char* server, const char* key,
                      std::uint32_t options, std::uint16_t capacity, std::string* text) {
  const bool textKey = isTextKey(key);
  const std::size_t keySize =
      textKey ? std::strlen(key)
              : 2 + std::size_t{getU16BE(reinterpret_cast<const std::uint8_t*>(key))};
  ServiceCall call(variant);
  if (const std::uint16_t rc =
          call.begin(server, options & kSessionFlags, requestRoom(keySize, 1), kRequestMessageText);
      rc != kAdeOk)
    return rc;
  RequestWriter& w = call.writer();
  w.u32(options & ~kSessionFlags);
  if (textKey)
    w.llString(key);
  else
    w.llBytes(key, 0);
  // The request would have been built in the caller's buffer: it must fit there.
  if (w.rc() == kAdeOk && w.size() > capacity) return kAdeBufferTooSmall;
  std::vector<std::uint8_t> reply(capacity);
  std::size_t received = 0;
  if (const std::uint16_t rc = call.exchange(reply, &received); rc != kAdeOk) return rc;
  ReplyReader r(variant.open.policy, std::span(reply).first(received), call.xcb());
  r.skip(kReplyHeaderSize);
  return decodeMessageItems(r, options, capacity, text);
}

std::uint16_t messageText(const ServiceVariant& variant, const char* server, const char* key,
                          std::uint32_t options, char* buffer, std::uint16_t capacity) {
  if (key == nullptr || buffer == nullptr || capacity == 0) return kAdeTransportFailed;
  std::string path;
  bool fill = false;
  std::uint16_t code = kAdeOk;
  if (options & kUseCache) {
    const std::string cacheKey = cacheKeyOf(key, options);
    const bool located = streamHooks().locateShadowFile(
        {server, kMessageKind, options, cacheKey.c_str(), {}}, &path, &code);
    if (!located && code != kAdeOk) return code;
    if (located && path.size() >= kShadowPathArea) {
      // The path does not fit the path area: a new entry is given up.
      if (code == kCacheNewShadowFile) streamHooks().endShadowFill(path, false);
      return kAdeBufferTooSmall;
    }
    const bool fromHost =
        ((options & kRefreshCache) || code == kCacheNewShadowFile) && server && server[0];
    if (located && !fromHost) return readCached(variant, path, buffer, capacity);
    fill = located;
  }
  std::string text;
  std::uint16_t rc = askHost(variant, server, key, options, capacity, &text);
  if (rc == kAdeOk) std::memcpy(buffer, text.c_str(), text.size() + 1);
  if (!fill) return rc;
  if (rc != kAdeOk) {
    // A refresh the host could not answer leaves the text there is.
    if (code == kCacheNewShadowFile) streamHooks().endShadowFill(path, false);
    return rc;
  }
  rc = writeCached(variant, path, text);
  streamHooks().endShadowFill(path, rc == kAdeOk);
  if (rc == kAdeOk) streamHooks().updateCacheControl();
  return rc;
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeMsgText(const char* server, const char* key, std::uint32_t options,
                                    char* buffer, std::uint16_t capacity) {
  return runExport("AdeMsgText", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return messageText(kAdeMsgTextVariant, server, key, options, buffer, capacity);
  });
}

extern "C" std::uint16_t VDEMsgText(const char* server, const char* key, std::uint32_t options,
                                    char* buffer, std::uint16_t capacity) {
  return runPairExport(
      "VDEMsgText", kExportFailed, kExportNoMemory, server,
      [&]() -> std::uint16_t { return AdeMsgText(server, key, options, buffer, capacity); },
      [&]() -> std::uint16_t {
        return messageText(kVdeMsgTextVariant, server, key, options, buffer, capacity);
      });
}
