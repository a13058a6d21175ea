// The default hooks of streams.

#include "request/streams/stream_hooks.h"

#include "common/request_protocol.h"
#include "request/streams/stream_close.h"

namespace merl::request {

namespace {

bool noShadowFile(std::uint8_t, std::span<const std::uint8_t>, std::string*, std::uint16_t* code) {
  *code = kCacheNotAvailable;
  return false;
}
std::uint16_t noShadowRead(std::FILE*, void*, std::uint16_t* length) {
  *length = 0;
  return kCacheBadRecord;
}
std::uint16_t noShadowWrite(std::FILE*, const void*, std::uint16_t) { return kCacheBadRecord; }
void noControlFile() {}

std::uint16_t noLocalRead(const char*, const char*, std::uint32_t, char*, std::uint16_t, void*,
                          ADECB*) {
  return kAdeNotAvailable;
}
std::uint16_t noLocalWrite(const char*, const char*, std::uint32_t, const void*, ADECB*) {
  return kAdeNotAvailable;
}
std::uint16_t noLocalEditor(ADECB*, const char*, std::uint32_t) { return kAdeNotAvailable; }
// A local stream that no local open made holds nothing to close.
std::uint16_t noLocalClose(ADECB*) { return kAdeOk; }
std::uint16_t noLocalRecord(ADECB*, void*, std::uint16_t, std::uint16_t* length) {
  *length = 0;
  return kAdeNotAvailable;
}
std::uint16_t noLocalWriteRecord(ADECB*, const void*, std::uint16_t, std::uint16_t* written) {
  *written = 0;
  return kAdeNotAvailable;
}

constexpr int kDocumentNotOpen = 1;
int noEditor(std::uint8_t*, const char*, const char*) { return kDocumentNotOpen; }
void noEditorLock(std::uint8_t*) {}

std::uint16_t noPartDecoder(std::uint32_t, std::uint32_t, std::span<const std::uint8_t>, char*,
                            std::uint16_t, std::uint16_t* outLength, XCB*) {
  *outLength = 0;
  return kAdeNotAvailable;
}
std::string noAliases() { return {}; }

constexpr StreamHooks kDefaults{
    .locateShadowFile = noShadowFile,
    .readShadowRecord = noShadowRead,
    .writeShadowRecord = noShadowWrite,
    .updateCacheControl = noControlFile,
    .localOpenRead = noLocalRead,
    .localOpenWrite = noLocalWrite,
    .localStartEditor = noLocalEditor,
    .localClose = noLocalClose,
    .localReadRecord = noLocalRecord,
    .localWriteRecord = noLocalWriteRecord,
    .editInvokeCommand = noEditor,
    .editLockEdit = noEditorLock,
    .editUnlockEdit = noEditorLock,
    .decodePartRecord = noPartDecoder,
    .vdeDecodePartRecord = noPartDecoder,
    .activeAliases = noAliases,
    .closePut = endPutStream,
};

}  // namespace

StreamHooks& streamHooks() {
  static StreamHooks current = kDefaults;
  return current;
}

const StreamHooks& defaultStreamHooks() { return kDefaults; }

}  // namespace merl::request
