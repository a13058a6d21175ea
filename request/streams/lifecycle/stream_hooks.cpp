// The default hooks of streams.

#include "request/streams/lifecycle/stream_hooks.h"

#include <dlfcn.h>

#include <climits>

#include "common/request_protocol.h"
#include "outside/KTXWMN40/ktxwmn40.h"
#include "request/ktxcreq.h"
#include "request/streams/lists/part_records.h"
#include "request/streams/cache/shadow_cache.h"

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

// The programmer's editor's interface (KTXWMN40) where the process holds it, that is in the
// editor's own process; elsewhere no document is open in an editor. Looked up, never linked.
template <class Fn>
Fn* editorCall(const char* name) {
  return reinterpret_cast<Fn*>(dlsym(RTLD_DEFAULT, name));
}
constexpr int kDocumentNotOpen = 1;
constexpr int kWholeDocument = 1;
int editorInvoke(std::uint8_t* block, const char* verb, const char* command) {
  const auto invoke = editorCall<decltype(EditInvokeCommand)>("EditInvokeCommand");
  return invoke ? invoke(block, 0, verb, command) : kDocumentNotOpen;
}
void editorLock(std::uint8_t* block) {
  if (const auto lock = editorCall<decltype(EditLockEdit)>("EditLockEdit"))
    lock(block, kWholeDocument);
}
void editorUnlock(std::uint8_t* block) {
  if (const auto unlock = editorCall<decltype(EditUnlockEdit)>("EditUnlockEdit"))
    unlock(block, kWholeDocument);
}

std::string noAliases() { return {}; }

constexpr StreamHooks kDefaults{
    .locateShadowFile = locateInCache,
    .endShadowFill = AdeCacheEndFill,
    .readShadowRecord = readCacheRecord,
    .writeShadowRecord = writeCacheRecord,
    .updateCacheControl = AdeCacheCtlUpdate,
    .editInvokeCommand = editorInvoke,
    .editLockEdit = editorLock,
    .editUnlockEdit = editorUnlock,
    .decodePartRecord = AdeDecodePartRecord,
    .vdeDecodePartRecord = VDEDecodePartRecord,
    .activeAliases = noAliases,
    .closePut = AdeClosePut,
};

}  // namespace

StreamHooks& streamHooks() {
  static StreamHooks current = kDefaults;
  return current;
}

const StreamHooks& defaultStreamHooks() { return kDefaults; }

}  // namespace merl::request
