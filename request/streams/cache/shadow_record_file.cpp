#include "request/streams/cache/shadow_record_file.h"

#include <cstdio>

#include "common/request_protocol.h"
#include "request/ktxcreq.h"
#include "request/streams/lifecycle/open_variant.h"
#include "request/streams/lifecycle/stream_hooks.h"

namespace merl::request {

namespace {

ShadowFileTexts prefixedTexts(const std::string& prefix, const std::string& what = {},
                              const std::string& data = {}) {
  return {prefix + "FOPEN (READ) FAIL FOR %s.",
          prefix + "FREAD, BAD RECORD FROM %s.",
          prefix + "FREAD, BAD DATA FROM %s.",
          prefix + "FOPEN (WRITE) FAIL FOR %s.",
          prefix + "FWRITE ERROR, " + what + " RECORD TO %s.",
          prefix + "FWRITE ERROR, " + what + " " + data + " TO %s.",
          {},
          {}};
}

}  // namespace

std::uint16_t readShadowFileRecord(const ShadowFileTexts& texts, const std::string& path,
                                   void* buffer, std::uint16_t* length) {
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) {
    reportCache(texts.openRead, 0, path);
    return kAdeShadowFileFailed;
  }
  const std::uint16_t rc = streamHooks().readShadowRecord(file, buffer, length);
  std::fclose(file);
  if (rc == kCacheBadRecord) {
    reportCache(texts.badRecord, 0, path);
  } else if (rc == kCacheBadData) {
    reportCache(texts.badData, 0, path);
  } else {
    return rc;
  }
  return kAdeShadowFileFailed;
}

std::uint16_t readShadowFileRecord(const std::string& prefix, const std::string& path, void* buffer,
                                   std::uint16_t* length) {
  return readShadowFileRecord(prefixedTexts(prefix), path, buffer, length);
}

std::uint16_t writeShadowFileRecord(const ShadowFileTexts& texts, const std::string& path,
                                    const void* record, std::uint16_t length) {
  std::FILE* file = std::fopen(path.c_str(), "wbe");
  if (file == nullptr) {
    reportCache(texts.openWrite, 0, path);
    return kAdeShadowFileFailed;
  }
  std::uint16_t rc = streamHooks().writeShadowRecord(file, record, length);
  // Data that never reached the file are as bad as data the writer refused.
  if (std::fclose(file) != 0 && rc == kAdeOk) rc = kCacheBadData;
  if (rc == kAdeOk || rc == kAdeTransportFailed) return rc;
  reportCache(rc == kCacheBadRecord ? texts.writeRecord : texts.writeData, 0, path);
  return kAdeShadowFileFailed;
}

std::uint16_t writeShadowFileRecord(const std::string& prefix, const char* what, const char* data,
                                    const std::string& path, const void* record,
                                    std::uint16_t length) {
  return writeShadowFileRecord(prefixedTexts(prefix, what, data), path, record, length);
}

void markShadowFileVersion(const ShadowFileTexts& texts, const std::string& path) {
  const char* names[] = {".MERLCACHEVERSION", nullptr};
  const char* values[] = {"V3R6M0"};
  const std::uint16_t lengths[] = {7};
  if (const std::uint16_t set = PRXSetEAs(path.c_str(), names, values, lengths, nullptr);
      set != kAdeOk)
    reportCache(texts.setAttributes, set, path);
}

}  // namespace merl::request
