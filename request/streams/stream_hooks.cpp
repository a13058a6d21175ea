// The default hooks of streams.

#include "request/streams/stream_hooks.h"

#include <climits>

#include "common/request_protocol.h"
#include "request/streams/shadow_cache.h"
#include "request/streams/stream_close.h"

namespace merl::request {

namespace {

// Shadow files live in the cache directory under PATH_MAX.
bool locateInCache(const ShadowLookup& lookup, std::string* path, std::uint16_t* code) {
  return AdeCacheLocateShadowFile(lookup.server, lookup.kind, lookup.flags, lookup.keyText,
                                  lookup.keyData, path, PATH_MAX, code) != 0;
}
std::uint16_t readCacheRecord(std::FILE* file, void* buffer, std::uint16_t* length) {
  return AdeLSFRecord(file, false, buffer, length);
}
std::uint16_t writeCacheRecord(std::FILE* file, const void* record, std::uint16_t length) {
  return AdeLSFRecord(file, true, const_cast<void*>(record), &length);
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
    .locateShadowFile = locateInCache,
    .endShadowFill = AdeCacheEndFill,
    .readShadowRecord = readCacheRecord,
    .writeShadowRecord = writeCacheRecord,
    .updateCacheControl = AdeCacheCtlUpdate,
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
