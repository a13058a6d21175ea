#pragma once
// The calls by which the opens, reads and the teardown of streams reach services that live
// elsewhere: the shadow-file cache, the programmer's editor, the decoder of project-manager
// parts, the list of active aliases and the end of a put stream.
//
// One set of hooks is current for the whole process. The defaults are the local shadow-file cache
// (request/streams/cache/shadow_cache.h) and the part-record decoders
// (request/streams/lists/part_records.h); the others stand for an idle process: no member is open
// in the editor, no alias is active. Tests replace single hooks (StreamHooksOverride) before they
// open streams; hooks are not changed while streams are in use.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "request/streams/cache/cache_codes.h"

struct ADECB;
struct MemberStamp;
struct XCB;

namespace merl::request {

// A lookup in the shadow-file cache: the server the answer would come from, the key kind, the
// caller's flags and the key's text and data, as the kind takes them.
struct ShadowLookup {
  const char* server;
  std::uint8_t kind;
  std::uint32_t flags;
  const char* keyText;
  std::span<const std::uint8_t> keyData;
};

struct StreamHooks {
  // Shadow-file cache. Looks the key up: true with *path a shadow file, and *code 0 when it
  // serves the key or 709 when it is new and empty, for the caller to fill; false with *code why
  // there is no cache, or *code 0 when the key is not cached (ask the host, fill nothing).
  bool (*locateShadowFile)(const ShadowLookup& lookup, std::string* path, std::uint16_t* code);
  // Ends the fill of a shadow file that a lookup handed out with 709 or for a refresh: complete,
  // it serves later lookups once the control file is saved; failed, it is forgotten and removed.
  void (*endShadowFill)(const std::string& path, bool complete);
  // Reads the next record of a shadow file into buffer (room *length; on return its length): 0,
  // 260 at the end, 4102 a bad record, 4103 bad data.
  std::uint16_t (*readShadowRecord)(std::FILE* file, void* buffer, std::uint16_t* length);
  // Appends a record; 0, 4102, 4103 or 133.
  std::uint16_t (*writeShadowRecord)(std::FILE* file, const void* record, std::uint16_t length);
  // Saves the cache's control file: 0, or why not (4099, 4100).
  std::uint16_t (*updateCacheControl)();

  // The editor: runs a command on a 24-byte document block (0 or 3: the document is open;
  // negative: failure); locks and unlocks the document.
  int (*editInvokeCommand)(std::uint8_t* block, const char* verb, const char* command);
  void (*editLockEdit)(std::uint8_t* block);
  void (*editUnlockEdit)(std::uint8_t* block);

  // Decodes a project-manager part record of a part list (opcode 21) into buffer (room
  // `length`, *outLength the bytes delivered), classic and daemon-path variant
  // (AdeDecodePartRecord, VDEDecodePartRecord).
  std::uint16_t (*decodePartRecord)(std::uint32_t flags, std::uint32_t selector,
                                    std::span<const std::uint8_t> record, char* buffer,
                                    std::uint16_t length, std::uint16_t* outLength, XCB* xcb);
  std::uint16_t (*vdeDecodePartRecord)(std::uint32_t flags, std::uint32_t selector,
                                       std::span<const std::uint8_t> record, char* buffer,
                                       std::uint16_t length, std::uint16_t* outLength, XCB* xcb);

  // The active aliases, blank-separated; empty when there is none.
  std::string (*activeAliases)();

  // Ends a put stream: completes it, reads the host's final reply, hands back the stamp (may be
  // null) and frees the stream; its code (AdeClosePut).
  std::uint16_t (*closePut)(ADECB* adecb, MemberStamp* stamp);
};

// The current hooks.
StreamHooks& streamHooks();

// The hooks every process starts with.
const StreamHooks& defaultStreamHooks();

// Replaces hooks for the life of the object (tests).
class StreamHooksOverride {
 public:
  StreamHooksOverride() : saved_(streamHooks()) {}
  ~StreamHooksOverride() { streamHooks() = saved_; }
  StreamHooksOverride(const StreamHooksOverride&) = delete;
  StreamHooksOverride& operator=(const StreamHooksOverride&) = delete;
  StreamHooks* operator->() { return &streamHooks(); }

 private:
  StreamHooks saved_;
};

}  // namespace merl::request
