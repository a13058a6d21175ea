#pragma once
// The shadow-file cache as the language services use it: one fixed-size record per key (object
// check, edit word, RSST) or, for device file information, a value kept in the key's entry.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "request/streams/cache/shadow_record_file.h"
#include "request/streams/lifecycle/stream_hooks.h"

namespace merl::request {

inline constexpr std::uint32_t kLanguageUseCache = 0x10;
inline constexpr std::uint32_t kLanguageRefresh = 0x80;

// The answer of a key kept as one record of `record.size()` bytes.
struct CachedRecord {
  ShadowLookup lookup;
  const ShadowFileTexts& texts;
  std::span<std::uint8_t> record;  // the caller's record, which the answer fills
  // The most a stored record may hold (at least the record's size): a stored record longer than
  // this reads as 130, one of another size than the record's as bad data size (707).
  std::size_t readRoom;
};

// Without flag 0x10 `ask` answers (it asks the host and decodes into the record; its code).
// With it, a known key is read from its shadow file into the record (0; 260 an empty file; 130;
// 707 after a report; 133); a new key (709) or a refresh (0x80) of a server that has a name is
// asked and, when `ask` gives 0, written to the shadow file with the version attribute and the
// control file saved (0; 707 after a report; 133 from the record writer). The cache's own
// failure codes come back as they are.
std::uint16_t answerWithCachedRecord(const CachedRecord& cached,
                                     const std::function<std::uint16_t()>& ask);

}  // namespace merl::request
