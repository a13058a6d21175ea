// The ADECB's image and its small helpers.

#include <algorithm>
#include <cstring>

#include "platform/base/byte_order.h"
#include "request/streams/transport/adecb.h"

namespace merl::request {

namespace img = adecb_image;

namespace {

// A NUL-terminated text into a field of `width` bytes, cut to leave room for its NUL.
void putText(std::uint8_t* field, std::size_t width, const char* text, std::size_t length) {
  std::memcpy(field, text, std::min(length, width - 1));
}

std::size_t boundedLength(const char* text, std::size_t width) { return ::strnlen(text, width); }

// A text field of the image into a NUL-terminated array of `width` bytes, cut before its last
// byte when the image's field has no NUL.
void getText(const std::uint8_t* field, char* target, std::size_t width) {
  const std::size_t length =
      std::min(boundedLength(reinterpret_cast<const char*>(field), width), width - 1);
  std::memcpy(target, field, length);
  std::memset(target + length, 0, width - length);
}

bool onDaemonPath(const ADECB& adecb) { return adecb.programName[0] != '\0'; }

}  // namespace

void toImage(const ADECB& adecb, std::span<std::uint8_t, img::kSize> image) {
  std::uint8_t* p = image.data();
  std::fill(image.begin(), image.end(), std::uint8_t{0});
  putU32LE(p + img::kOpenFlags, adecb.openFlags);
  putU32LE(p + img::kPartSelector, adecb.partSelector);
  putU32LE(p + img::kListOption, adecb.listOption);
  if (onDaemonPath(adecb)) putU32LE(p + img::kReplyThreadId, adecb.replyThreadId);
  putU16LE(p + img::kBufferedBytes, adecb.bufferedBytes);
  putU16LE(p + img::kSavedRequestLength, adecb.savedRequestLength);
  putU32LE(p + img::kWithFieldNames, adecb.withFieldNames);
  putU32LE(p + img::kPartNames, adecb.partNames);
  putU32LE(p + img::kCacheWrite, adecb.cacheWrite);
  p[img::kOpcode] = adecb.opcode;
  putText(p + img::kServer, img::kServerSize, adecb.server,
          boundedLength(adecb.server, sizeof adecb.server));
  putText(p + img::kPartName, img::kPartNameSize, adecb.partName,
          boundedLength(adecb.partName, sizeof adecb.partName));
  putText(p + img::kShadowPath, img::kShadowPathSize, adecb.shadowPath.c_str(),
          adecb.shadowPath.size());
  std::memcpy(p + img::kProgramName, adecb.programName, img::kProgramNameSize);
  putU32LE(p + img::kSpacePos, adecb.spacePos);
  putU32LE(p + img::kSpaceTotal, adecb.spaceTotal);
  putU32LE(p + img::kPieceCount, adecb.pieceCount);
  p[img::kFilterOn] = adecb.filterOn;
}

void applyImage(std::span<const std::uint8_t, img::kSize> image, ADECB& adecb) {
  const std::uint8_t* p = image.data();
  adecb.openFlags = getU32LE(p + img::kOpenFlags);
  adecb.partSelector = getU32LE(p + img::kPartSelector);
  adecb.listOption = getU32LE(p + img::kListOption);
  adecb.bufferedBytes = getU16LE(p + img::kBufferedBytes);
  adecb.savedRequestLength = getU16LE(p + img::kSavedRequestLength);
  adecb.withFieldNames = getU32LE(p + img::kWithFieldNames);
  adecb.partNames = getU32LE(p + img::kPartNames);
  adecb.cacheWrite = getU32LE(p + img::kCacheWrite);
  adecb.opcode = p[img::kOpcode];
  getText(p + img::kServer, adecb.server, sizeof adecb.server);
  getText(p + img::kPartName, adecb.partName, sizeof adecb.partName);
  char path[img::kShadowPathSize];
  getText(p + img::kShadowPath, path, sizeof path);
  adecb.shadowPath = path;
  std::memcpy(adecb.programName, p + img::kProgramName, img::kProgramNameSize);
  if (onDaemonPath(adecb)) adecb.replyThreadId = getU32LE(p + img::kReplyThreadId);
  adecb.spacePos = getU32LE(p + img::kSpacePos);
  adecb.spaceTotal = getU32LE(p + img::kSpaceTotal);
  adecb.pieceCount = getU32LE(p + img::kPieceCount);
  adecb.filterOn = p[img::kFilterOn];
}

void setServer(ADECB& adecb, const char* server) {
  std::memset(adecb.server, 0, sizeof adecb.server);
  if (server != nullptr)
    std::memcpy(adecb.server, server, boundedLength(server, sizeof adecb.server - 1));
}

bool isLocalServer(const char* server) {
  return server == nullptr || *server == '\0' || std::strcmp(server, "LOCAL") == 0 ||
         std::strcmp(server, "local") == 0;
}

}  // namespace merl::request
