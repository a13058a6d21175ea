// The shadow-file cache's table, its control file and the lookup of the request functions.

#include "request/streams/cache/shadow_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "common/request_protocol.h"
#include "outside/KTXUTL32/ktxutl32.h"
#include "outside/ktxcbase/ktxcbase.h"
#include "platform/base/file_lock.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/text/ascii_case.h"
#include "registry/active_entry.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/cache/cache_codes.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/transport/internal_error.h"
#include "utility/environment/util_env.h"

namespace merl::request {

namespace {

// Keys name their server since this version; a control file of another holds keys without one.
constexpr char kVersion[] = "V3R6M1";
// In a control file of this version, the line after which the entries of an earlier version
// follow: their keys name no server, and a save keeps them apart so that they never do. Readers
// of the line format skip it as an invalid entry.
constexpr char kEarlierEntries[] = "V3R6M0";
constexpr char kFilePrefix[] = "/KTXCACHE.";
constexpr char kLockName[] = "KTXCACHE.lock";
constexpr char kNewControlName[] = "KTXCACHE..new";
constexpr std::size_t kKinds = 12;
constexpr std::size_t kIdLength = 3;
constexpr std::size_t kKeyAt = 10;
constexpr std::size_t kMaxLength = 999;
constexpr std::size_t kLineBuffer = 2048;
constexpr std::size_t kIdCount = 36 * 36 * 36;
constexpr std::uint32_t kRefreshFlag = 0x80;
constexpr std::uint16_t kCacheInvalidLine = kCacheBadRecord;
constexpr std::uint16_t kCacheValueLength = kCacheBadData;
// Internal: the key's shadow file is being filled by another caller of this process.
constexpr std::uint16_t kCacheFillPending = 4104;
// The server name of a lookup that takes any server's answer: no host server is active.
constexpr std::string_view kAnyServer = "OS600";
constexpr auto kLockWait = std::chrono::minutes(10);

struct Entry {
  std::string line;
  bool pending = false;     // made by a lookup, its fill not yet ended
  bool serverless = false;  // an entry of an earlier version: its key names no server
};

struct Table {
  std::array<std::vector<Entry>, kKinds> lists;
};

// Guards everything below.
std::mutex cacheMutex;
std::optional<Table> table;
std::string currentId;
std::string controlPath;
bool firstUse = true;

// ---- Entry lines ----

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdCharacter(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

bool allDigits(std::string_view text) { return std::all_of(text.begin(), text.end(), isDigit); }

std::string_view AdeCacheEntryKey(const std::string& line) {
  return std::string_view(line).substr(kKeyAt, number(std::string_view(line).substr(7, 3)));
}

// The value of a kind-7 entry (empty when it has none) and its length; -1 when the text after
// the key is malformed.
int AdeCacheEntryValue(const std::string& line, std::string_view* value) {
  const std::string_view rest =
      std::string_view(line).substr(kKeyAt + AdeCacheEntryKey(line).size());
  *value = {};
  if (rest.empty()) return 0;
  if (rest.size() < 4 || rest[0] != ' ' || !allDigits(rest.substr(1, 3))) return -1;
  const int length = number(rest.substr(1, 3));
  if (rest.size() != 4 + static_cast<std::size_t>(length)) return -1;
  *value = rest.substr(4);
  return length;
}

bool AdeCacheValidateEntry(const std::string& line) {
  if (line.size() < kKeyAt) return false;
  if (!std::all_of(line.begin(), line.begin() + kIdLength, isIdCharacter)) return false;
  if (line[3] != ' ' || line[6] != ' ') return false;
  const std::string_view v(line);
  if (!allDigits(v.substr(4, 2)) || number(v.substr(4, 2)) >= static_cast<int>(kKinds))
    return false;
  if (!allDigits(v.substr(7, 3))) return false;
  if (line.size() < kKeyAt + static_cast<std::size_t>(number(v.substr(7, 3)))) return false;
  std::string_view value;
  return AdeCacheEntryValue(line, &value) >= 0;
}

std::size_t kindOf(const std::string& line) { return number(std::string_view(line).substr(4, 2)); }
std::string idOf(const std::string& line) { return line.substr(0, kIdLength); }

// ---- Ids ----

// The id after `id` in base 36 ('0'-'9', then 'A'-'Z', the last character fastest); "000"
// after an empty id and after "ZZZ".
std::string following(const std::string& id) {
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (id.empty() || upper == "ZZZ") return "000";
  std::string next = id;
  for (std::size_t i = next.size(); i-- > 0;) {
    if (next[i] == 'Z' || next[i] == 'z') {
      next[i] = '0';
      continue;
    }
    next[i] = next[i] == '9' ? 'A' : static_cast<char>(next[i] + 1);
    break;
  }
  return next;
}

void AdeCacheNoteId(const std::string& id) {
  if (id.empty()) return;
  // Byte by byte, as the ids are written.
  if (currentId.empty() || std::memcmp(id.data(), currentId.data(), kIdLength) > 0) currentId = id;
}

std::string directory() {
  return controlPath.substr(0, controlPath.size() - std::strlen(kFilePrefix));
}
std::string dataPath(const std::string& id) { return controlPath + id; }

// ---- The table ----

void AdeCacheLinkEntry(Entry entry) {
  const std::string id = idOf(entry.line);
  table->lists[kindOf(entry.line)].push_back(std::move(entry));
  AdeCacheNoteId(id);
}

// Reads one line (cut after 2047 characters) into *line: 0, 4102 invalid, 4099 read error;
// false in *more at the end of the file.
std::uint16_t AdeCacheReadEntry(std::FILE* file, std::string* line, bool* more) {
  char buffer[kLineBuffer];
  *more = std::fgets(buffer, sizeof buffer, file) != nullptr;
  if (!*more) return std::ferror(file) ? kCacheFileError : std::uint16_t{kAdeOk};
  *line = buffer;
  if (const auto end = line->find('\n'); end != std::string::npos) line->resize(end);
  return AdeCacheValidateEntry(*line) ? std::uint16_t{kAdeOk} : kCacheInvalidLine;
}

// A valid entry line of the control file, and whether its key names no server.
struct ControlLine {
  std::string line;
  bool serverless = false;
};

// The valid entry lines of the control file: those of another version, and those after the mark
// of earlier entries, name no server. 0, or 4099 when it cannot be read (a missing file reads as
// empty).
std::uint16_t readControlFile(std::vector<ControlLine>* lines) {
  std::FILE* file = std::fopen(controlPath.c_str(), "re");
  if (file == nullptr) return errno == ENOENT ? std::uint16_t{kAdeOk} : kCacheFileError;
  char first[kLineBuffer];
  if (std::fgets(first, sizeof first, file) == nullptr) {
    std::fclose(file);
    return kCacheFileError;
  }
  bool serverless = std::string_view(first) != std::string(kVersion) + "\n";
  std::uint16_t rc = kAdeOk;
  for (;;) {
    std::string line;
    bool more = false;
    rc = AdeCacheReadEntry(file, &line, &more);
    if (!more) break;
    if (rc == kAdeOk) lines->push_back({std::move(line), serverless});
    if (rc == kCacheInvalidLine && line == kEarlierEntries) serverless = true;
  }
  std::fclose(file);
  return rc;
}

std::uint16_t AdeCacheLoadControl() {
  if (!table) return kCacheNoTable;
  std::vector<ControlLine> lines;
  const std::uint16_t rc = readControlFile(&lines);
  for (auto& line : lines) AdeCacheLinkEntry({std::move(line.line), false, line.serverless});
  return rc;
}

void reportSetUp(const std::string& text) { adeInternalError(text); }

// The cache directory: the shared szLSFDir, filled from MERLCACHEDIR when empty. Empty when
// neither holds one; *tooLong when the setting cannot serve as one.
std::string cacheDirectory(bool* tooLong) {
  *tooLong = false;
  KtxcglobLock lock;
  KtxcglobData* shared = lock.held() ? ktxcglobData() : nullptr;
  if (shared != nullptr && shared->szLSFDir[0] != '\0')
    return {shared->szLSFDir, ::strnlen(shared->szLSFDir, sizeof shared->szLSFDir)};
  std::vector<char> value(USHRT_MAX);
  if (UtilGetEnv("MERLCACHEDIR", value.data(), USHRT_MAX) != 0) return {};
  std::string dir(value.data());
  // The shadow files' names must fit a path with the directory in front.
  if (dir.size() + std::strlen(kFilePrefix) + kIdLength >= PATH_MAX) {
    *tooLong = true;
    return {};
  }
  if (shared != nullptr) std::memcpy(shared->szLSFDir, dir.c_str(), dir.size() + 1);
  return dir;
}

std::uint16_t initLocked() {
  bool tooLong = false;
  const std::string dir = cacheDirectory(&tooLong);
  if (dir.empty()) {
    if (firstUse) {
      reportSetUp(tooLong ? "LOCAL-FILE-CACHING: MERLCACHEDIR= TOO LONG FOR A CACHE DIRECTORY"
                          : "LOCAL-FILE-CACHING: MERLCACHEDIR= NOT FOUND OR NO VALUE FOR IT");
      firstUse = false;
    }
    return kCacheNotAvailable;
  }
  if (firstUse) {
    UtilLogError(("LOCAL-SHADOW-FILE DIRECTORY: " + dir).c_str(), 1);
    firstUse = false;
  }
  if (!table) table.emplace();
  controlPath = dir + kFilePrefix;
  if (VfyDir(dir.c_str()) == 0) {
    reportSetUp("LOCAL-FILE-CACHING: CACHE DIRECTORY NOT THERE.");
    return kCacheNotAvailable;
  }
  return AdeCacheLoadControl();
}

// Makes the data file of a new id: false when it exists already or cannot be made.
bool AdeCacheCreateDataFile(const std::string& id) {
  const int fd = ::open(dataPath(id).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A new pending entry of the key with an id that neither table nor control file nor directory
// uses, and its empty data file; held under the directory's lock, so that processes never hand
// out one id twice. 4101, 4102 (the key is too long), 705 (no id left), 4099.
std::uint16_t AdeCacheNewEntry(std::uint8_t kind, const std::string& key) {
  if (key.size() > kMaxLength) return kCacheInvalidLine;
  FileLock lock(directory() + "/" + kLockName, kLockWait);
  if (!lock.locked()) return kCacheFileError;
  std::set<std::string> used;
  std::vector<ControlLine> onDisk;
  if (readControlFile(&onDisk) == kAdeOk) {
    for (const auto& line : onDisk) {
      used.insert(idOf(line.line));
      AdeCacheNoteId(idOf(line.line));
    }
  }
  for (const auto& list : table->lists)
    for (const auto& entry : list) used.insert(idOf(entry.line));
  for (std::size_t tried = 0; tried < kIdCount; ++tried) {
    currentId = following(currentId);
    if (used.count(currentId) != 0 || !AdeCacheCreateDataFile(currentId)) continue;
    char head[16];
    std::snprintf(head, sizeof head, "%3s %02d %03zu", currentId.c_str(), kind, key.size());
    Entry entry{head + key, true};
    if (!AdeCacheValidateEntry(entry.line)) return kCacheInvalidLine;
    AdeCacheLinkEntry(std::move(entry));
    return kCacheEntryCreated;
  }
  return kCacheNoEntry;
}

// Copies `source` into *out when it fits `capacity` with its NUL: 0, else 388 with what fits.
std::uint16_t deliver(std::string_view source, std::string* out, std::uint32_t* capacity) {
  const bool fits = source.size() + 1 <= *capacity;
  *out = std::string(source.substr(0, fits ? source.size() : (*capacity > 0 ? *capacity - 1 : 0)));
  *capacity = static_cast<std::uint32_t>(out->size());
  return fits ? kAdeOk : kAdeRecordCut;
}

std::uint16_t existLocked(std::uint8_t kind, const std::string& key, bool createAllowed,
                          std::string* out, std::uint32_t* capacity) {
  if (!table) {
    if (const std::uint16_t rc = initLocked(); rc != kAdeOk) return rc;
  }
  if (kind >= kKinds) return kCacheKeyNotFound;
  auto& list = table->lists[kind];
  const auto found = std::find_if(list.begin(), list.end(),
                                  [&](const Entry& e) { return AdeCacheEntryKey(e.line) == key; });
  if (found != list.end()) {
    if (found->pending) return kCacheFillPending;
    if (kind == kCacheValueKind) {
      std::string_view value;
      AdeCacheEntryValue(found->line, &value);
      return deliver(value, out, capacity);
    }
    const std::string path = dataPath(idOf(found->line));
    if (::access(path.c_str(), F_OK) == 0) return deliver(path, out, capacity);
    // A known key whose shadow file went is as good as new: its file is made again.
    if (!createAllowed) return kCacheKeyNotFound;
    if (!AdeCacheCreateDataFile(idOf(found->line))) return kCacheFileError;
    found->pending = true;
    deliver(path, out, capacity);
    return kCacheEntryCreated;
  }
  if (!createAllowed) return kCacheKeyNotFound;
  if (const std::uint16_t rc = AdeCacheNewEntry(kind, key); rc != kCacheEntryCreated) return rc;
  deliver(dataPath(currentId), out, capacity);
  return kCacheEntryCreated;
}

void AdeCacheLogExistFailure(const std::string& key, std::uint16_t rc) {
  char line[388];
  std::snprintf(line, sizeof line,
                "LOCAL-FILE-CACHING: ADECACHEEXIST() FAILED FOR FILE %s, RC = %x", key.c_str(), rc);
  UtilLogError(line, 1);
}

void logLocateFailure(std::uint16_t rc, const std::string& key) {
  char line[388];
  std::snprintf(line, sizeof line, "LOCAL-SHADOW-FILE LOCATE FAIL (RC = %X) FOR HOST FILE: %s.", rc,
                key.c_str());
  UtilLogError(line, 1);
}

// Where a request to a server goes, as far as the cache is concerned.
enum class Reach {
  kWorkstation,  // "LOCAL": its answers are not kept
  kNotActive,    // no entry in the active-server table: the host cannot be asked now
  kNotSetUp,     // a daemon-served alias without its host CCSID yet
  kActive,       // its answers are kept under its own keys
};

struct AskedServer {
  Reach reach;
  std::optional<ActTabEntry> entry;  // the active entry, but for the first two
};

// A server without an active entry may be one that the daemon serves and registers once it
// runs: whether it does is asked, which starts the daemon when none runs, and the entry is read
// again.
AskedServer askedServer(const char* server) {
  if (isLocalServer(server)) return {Reach::kWorkstation, std::nullopt};
  std::optional<ActTabEntry> entry = registry::activeEntryCopy(server);
  if (!entry) {
    daemonPath().isVDEServer(server);
    entry = registry::activeEntryCopy(server);
  }
  if (!entry) return {Reach::kNotActive, std::nullopt};
  if (entry->xcb.daemonConnected != 0 && entry->xcb.hostCcsid == 0)
    return {Reach::kNotSetUp, std::move(entry)};
  return {Reach::kActive, std::move(entry)};
}

// The server's part and the kind's key of an entry.
CacheKeyParts partsOf(const Entry& entry) {
  const std::string_view key = AdeCacheEntryKey(entry.line);
  return entry.serverless ? CacheKeyParts{{}, key} : splitCacheKey(key);
}

// The entry that answers a lookup that may not make one: the latest of the kind whose key after
// its server part is `key` and whose server is named `server` whatever its host and CCSID
// ("OS600": any server, and entries that name none), with its shadow file there. Null when none
// is.
const Entry* latestOfServer(std::uint8_t kind, std::string_view server, std::string_view key) {
  const bool anyServer = equalsIgnoringAsciiCase(server, kAnyServer);
  const Entry* latest = nullptr;
  for (const Entry& entry : table->lists[kind]) {
    if (entry.pending) continue;
    const CacheKeyParts parts = partsOf(entry);
    if (parts.kindKey != key) continue;
    if (!anyServer && (parts.server.empty() || !equalsIgnoringAsciiCase(parts.server, server)))
      continue;
    if (kind != kCacheValueKind && ::access(dataPath(idOf(entry.line)).c_str(), F_OK) != 0)
      continue;
    latest = &entry;
  }
  return latest;
}

// What a found entry answers with, into *out: its kept value (kind 7) or its shadow file's path.
// 1; 0 with *rc 130 when it does not fit outSize with its NUL.
int handOut(const Entry& entry, std::uint8_t kind, std::size_t outSize, std::string* out,
            std::uint16_t* rc) {
  std::string_view value;
  if (kind == kCacheValueKind) AdeCacheEntryValue(entry.line, &value);
  const std::string source =
      kind == kCacheValueKind ? std::string(value) : dataPath(idOf(entry.line));
  if (source.size() + 1 > outSize) {
    *rc = kAdeBufferTooSmall;
    AdeCacheLogExistFailure(std::string(AdeCacheEntryKey(entry.line)), *rc);
    return 0;
  }
  *out = source;
  return 1;
}

std::uint16_t publicCode(std::uint16_t rc) {
  switch (rc) {
    case kCacheKeyNotFound:
    case kCacheNoEntry:
      return kCacheNoEntry;
    case kCacheFileError:
      return kAdeShadowFileFailed;
    case kCacheNoTable:
      return kCacheNoMemory;
    default:
      return kAdeOk;
  }
}

}  // namespace

int AdeCacheLocateShadowFile(const char* server, std::uint8_t kind, std::uint32_t flags,
                             const char* keyText, std::span<const std::uint8_t> keyData,
                             std::string* out, std::size_t outSize, std::uint16_t* rc) {
  const std::string text = keyText != nullptr ? keyText : "";
  if ((text.empty() && keyData.empty()) || kind == 0 || out == nullptr || outSize == 0) {
    *rc = kAdeTransportFailed;
    if (!text.empty()) AdeCacheLogExistFailure(text, *rc);
    return 0;
  }
  *rc = kAdeOk;
  out->clear();
  AskedServer asked = askedServer(server);
  std::unique_lock lock(cacheMutex);
  if (!table) {
    if (const std::uint16_t init = initLocked(); init != kAdeOk) {
      *rc = init == kCacheNotAvailable ? init : publicCode(init);
      return 0;
    }
  }
  std::string built;
  if (kind > 10) {
    *rc = kAdeUnknownOpcode;
    return 0;
  }
  if (!AdeCacheBuildKey(kind, flags, keyText, keyData, &built)) {
    *rc = kAdeTransportFailed;
    AdeCacheLogExistFailure(text, *rc);
    return 0;
  }
  const auto fail = [&](std::uint16_t code) {
    *rc = code;
    logLocateFailure(code, built);
    return 0;
  };
  if (asked.reach == Reach::kWorkstation) return fail(kCacheNoEntry);
  if (asked.reach != Reach::kActive) {
    // A refresh wants the host's answer, which only an active server can give.
    const bool refresh = (flags & kRefreshFlag) != 0;
    if (!refresh) {
      if (const Entry* entry = latestOfServer(kind, server, built))
        return handOut(*entry, kind, outSize, out, rc);
    }
    if (asked.reach == Reach::kNotActive) return refresh ? 0 : fail(kCacheNoEntry);
    // The alias is set up now, as the request to it would be: its answer gets a key of its own.
    lock.unlock();
    const std::uint16_t setUp = daemonPath().connectXcb(server);
    asked.entry = setUp == kAdeOk ? registry::activeEntryCopy(server) : std::nullopt;
    lock.lock();
    if (setUp != kAdeOk) return fail(kAdeAliasNotSetUp);
    if (!asked.entry) return fail(kCacheNoEntry);
  }
  // A key that a control-file line cannot hold is not cached: the host answers it.
  const std::optional<std::string> serverKey = AdeCacheServerKey(*asked.entry);
  if (!serverKey || built.find('\n') != std::string::npos) return 0;
  built.insert(0, *serverKey);
  std::string path;
  std::uint32_t capacity = PATH_MAX;
  const std::uint16_t exist = existLocked(kind, built, true, &path, &capacity);
  const bool created = exist == kCacheEntryCreated;
  if (exist == kAdeOk || created) {
    const bool value = kind == kCacheValueKind && exist == kAdeOk && !(flags & kRefreshFlag);
    const std::string source = kind == kCacheValueKind && !value ? built : path;
    if (source.size() + 1 > outSize) {
      *rc = kAdeBufferTooSmall;
      AdeCacheLogExistFailure(built, *rc);
      // A new entry that cannot be handed out is not left pending.
      if (created) {
        std::remove(path.c_str());
        for (auto& list : table->lists)
          std::erase_if(list, [&](const Entry& e) { return dataPath(idOf(e.line)) == path; });
      }
      return 0;
    }
    *out = source;
    if (created) *rc = kCacheNewShadowFile;
    return 1;
  }
  if (exist == kCacheFillPending) return 0;
  return fail(publicCode(exist));
}

void AdeCacheEndFill(const std::string& path, bool complete) {
  std::lock_guard lock(cacheMutex);
  if (!table) return;
  for (auto& list : table->lists) {
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const Entry& e) { return dataPath(idOf(e.line)) == path; });
    if (found == list.end()) continue;
    if (complete) {
      found->pending = false;
    } else {
      list.erase(found);
      std::remove(path.c_str());
    }
    return;
  }
}

std::uint16_t AdeCacheInit() {
  std::lock_guard lock(cacheMutex);
  return initLocked();
}

std::uint16_t AdeCacheExist(std::uint8_t kind, const std::string& key, bool createAllowed,
                            std::string* out, std::uint32_t* capacity) {
  std::lock_guard lock(cacheMutex);
  return existLocked(kind, key, createAllowed, out, capacity);
}

std::uint16_t AdeCacheTEUpdate(std::uint8_t kind, const std::string& key, const char* value,
                               std::uint16_t valueLength) {
  std::lock_guard lock(cacheMutex);
  if (!table) return kCacheNoTable;
  if (kind >= kKinds) return kCacheKeyNotFound;
  auto& list = table->lists[kind];
  const auto found = std::find_if(list.begin(), list.end(),
                                  [&](const Entry& e) { return AdeCacheEntryKey(e.line) == key; });
  if (found == list.end()) return kCacheKeyNotFound;
  const std::size_t length = value != nullptr ? ::strnlen(value, valueLength + 1) : 0;
  if (length != valueLength || length > kMaxLength) return kCacheValueLength;
  char head[8];
  std::snprintf(head, sizeof head, " %03zu", length);
  Entry entry{found->line.substr(0, kKeyAt + key.size()) + head + std::string(value, length), false,
              found->serverless};
  // The new value takes the head of its kind's list.
  list.erase(found);
  list.insert(list.begin(), std::move(entry));
  return kAdeOk;
}

std::uint16_t AdeCacheCtlUpdate() {
  std::lock_guard lock(cacheMutex);
  if (!table) return kCacheNoTable;
  if (controlPath.empty()) return kCacheFileError;
  FileLock fileLock(directory() + "/" + kLockName, kLockWait);
  if (!fileLock.locked()) return kCacheFileError;
  // What other processes saved stays: this process's entries replace those of the same id and
  // join the others.
  std::vector<ControlLine> onDisk;
  if (readControlFile(&onDisk) != kAdeOk) onDisk.clear();
  std::array<std::vector<ControlLine>, kKinds> lists;
  for (auto& line : onDisk) {
    AdeCacheNoteId(idOf(line.line));
    lists[kindOf(line.line)].push_back(std::move(line));
  }
  for (std::size_t kind = 0; kind < kKinds; ++kind) {
    for (const Entry& entry : table->lists[kind]) {
      if (entry.pending) continue;
      auto& merged = lists[kind];
      const auto same = std::find_if(merged.begin(), merged.end(), [&](const ControlLine& line) {
        return idOf(line.line) == idOf(entry.line);
      });
      const ControlLine line{entry.line, entry.serverless};
      if (same != merged.end())
        *same = line;
      else
        merged.push_back(line);
    }
  }
  // A new file renamed over the old: a reader never sees half a control file.
  const std::string newPath = directory() + "/" + kNewControlName;
  std::FILE* file = std::fopen(newPath.c_str(), "we");
  if (file == nullptr) return kCacheFileError;
  bool good = std::fprintf(file, "%s\n", kVersion) >= 0;
  // The entries that name their server, then those of an earlier version after their mark.
  const auto write = [&](bool serverless) {
    for (const auto& list : lists)
      for (const auto& line : list)
        if (line.serverless == serverless)
          good = good && std::fprintf(file, "%s\n", line.line.c_str()) >= 0;
  };
  write(false);
  const bool earlier = std::any_of(lists.begin(), lists.end(), [](const auto& list) {
    return std::any_of(list.begin(), list.end(), [](const ControlLine& l) { return l.serverless; });
  });
  if (earlier) good = good && std::fprintf(file, "%s\n", kEarlierEntries) >= 0;
  write(true);
  good = std::fflush(file) == 0 && good;
  good = std::fclose(file) == 0 && good;
  if (!good || std::rename(newPath.c_str(), controlPath.c_str()) != 0) {
    std::remove(newPath.c_str());
    return kCacheFileError;
  }
  return kAdeOk;
}

void forgetShadowCacheTable() {
  std::lock_guard lock(cacheMutex);
  table.reset();
  currentId.clear();
}

void resetShadowCacheForTests() {
  forgetShadowCacheTable();
  std::lock_guard lock(cacheMutex);
  controlPath.clear();
  firstUse = true;
  KtxcglobLock shared;
  if (KtxcglobData* data = shared.held() ? ktxcglobData() : nullptr) data->szLSFDir[0] = '\0';
}

}  // namespace merl::request
