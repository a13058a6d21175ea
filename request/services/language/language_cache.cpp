#include "request/services/language/language_cache.h"

#include <algorithm>
#include <vector>

#include "common/request_protocol.h"
#include "request/streams/lifecycle/open_variant.h"

namespace merl::request {

namespace {

// Paths that do not fit the path area of the request functions are not used.
constexpr std::size_t kShadowPathArea = 323;

std::uint16_t readRecord(const CachedRecord& cached, const std::string& path) {
  std::vector<std::uint8_t> stored(cached.readRoom);
  auto length = static_cast<std::uint16_t>(stored.size());
  const std::uint16_t rc = readShadowFileRecord(cached.texts, path, stored.data(), &length);
  if (rc != kAdeOk) return rc;
  if (length != cached.record.size()) {
    reportCache(cached.texts.badSize, 0, path);
    return kAdeShadowFileFailed;
  }
  std::copy_n(stored.begin(), length, cached.record.begin());
  return kAdeOk;
}

std::uint16_t writeRecord(const CachedRecord& cached, const std::string& path) {
  markShadowFileVersion(cached.texts, path);
  return writeShadowFileRecord(cached.texts, path, cached.record.data(),
                               static_cast<std::uint16_t>(cached.record.size()));
}

}  // namespace

std::uint16_t answerWithCachedRecord(const CachedRecord& cached,
                                     const std::function<std::uint16_t()>& ask) {
  const ShadowLookup& lookup = cached.lookup;
  if (!(lookup.flags & kLanguageUseCache)) return ask();
  std::string path;
  std::uint16_t code = kAdeOk;
  const bool located = streamHooks().locateShadowFile(lookup, &path, &code);
  if (!located) return code != kAdeOk ? code : ask();
  if (path.size() >= kShadowPathArea) {
    if (code == kCacheNewShadowFile) streamHooks().endShadowFill(path, false);
    return kAdeBufferTooSmall;
  }
  const bool fromHost = ((lookup.flags & kLanguageRefresh) || code == kCacheNewShadowFile) &&
                        lookup.server != nullptr && lookup.server[0] != '\0';
  if (!fromHost) return readRecord(cached, path);
  if (const std::uint16_t rc = ask(); rc != kAdeOk) {
    // A new shadow file left empty would answer later calls with 260; a failed refresh leaves
    // the record there is.
    if (code == kCacheNewShadowFile) streamHooks().endShadowFill(path, false);
    return rc;
  }
  const std::uint16_t written = writeRecord(cached, path);
  streamHooks().endShadowFill(path, written == kAdeOk);
  if (written == kAdeOk) streamHooks().updateCacheControl();
  return written;
}

}  // namespace merl::request
