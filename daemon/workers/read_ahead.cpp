#include "daemon/workers/read_ahead.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "daemon/workers/dispatcher_call.h"
#include "platform/base/byte_order.h"

namespace merl::daemon {

namespace {

constexpr std::size_t kLengthWord = 2;
constexpr std::uint8_t kEndRecord[] = {0xFF, 0xFF, 0x00, 0x00};

struct ReadAheadEntry {
  ReadAheadKey key;
  std::vector<std::uint8_t> callArea;
  std::vector<std::uint8_t> replyArea;
};

struct ReadAheadStore {
  std::mutex lock;  // guards byAlias
  std::map<std::string, ReadAheadEntry> byAlias;
};

// Never destroyed: workers may still run while the process ends.
ReadAheadStore& readAheadStore() {
  static ReadAheadStore* const pieces = new ReadAheadStore;
  return *pieces;
}

}  // namespace

void keepReadAhead(const ReadAheadKey& key, std::vector<std::uint8_t> callArea,
                   std::span<const std::uint8_t> replyArea) {
  ReadAheadStore& pieces = readAheadStore();
  std::lock_guard guard(pieces.lock);
  pieces.byAlias[key.alias] = ReadAheadEntry{
      key, std::move(callArea), std::vector<std::uint8_t>(replyArea.begin(), replyArea.end())};
}

std::optional<std::vector<std::uint8_t>> takeReadAhead(const ReadAheadKey& key,
                                                       const DispatcherCall& call) {
  ReadAheadStore& pieces = readAheadStore();
  std::lock_guard guard(pieces.lock);
  const auto it = pieces.byAlias.find(key.alias);
  if (it == pieces.byAlias.end()) return std::nullopt;
  ReadAheadEntry entry = std::move(it->second);
  pieces.byAlias.erase(it);
  if (entry.key != key || entry.callArea != call.area) return std::nullopt;
  return std::move(entry.replyArea);
}

void dropReadAhead(const std::string& alias) {
  ReadAheadStore& pieces = readAheadStore();
  std::lock_guard guard(pieces.lock);
  pieces.byAlias.erase(alias);
}

std::optional<AreaRecords> countAreaRecords(std::span<const std::uint8_t> area) {
  AreaRecords records;
  for (std::size_t at = 0; area.size() - at >= kLengthWord;) {
    const std::size_t length = getU16BE(area.data() + at);
    if (length == 0) break;
    if (area.size() - at - kLengthWord < length) return std::nullopt;
    const auto bytes = area.subspan(at + kLengthWord, length);
    ++records.count;
    if (std::equal(bytes.begin(), bytes.end(), std::begin(kEndRecord), std::end(kEndRecord))) {
      records.ended = true;
      break;
    }
    at += kLengthWord + length;
  }
  return records;
}

}  // namespace merl::daemon
