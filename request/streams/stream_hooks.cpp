// The default hooks of streams.

#include "request/streams/stream_hooks.h"

#include <dlfcn.h>

#include "common/request_protocol.h"
#include "platform/KTXWMN40/ktxwmn40.h"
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
    .editInvokeCommand = editorInvoke,
    .editLockEdit = editorLock,
    .editUnlockEdit = editorUnlock,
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
