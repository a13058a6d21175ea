#pragma once
// The local shadow-file cache: answers of the host that change rarely, kept on the workstation
// in shadow files under the cache directory (the shared szLSFDir, else the setting
// MERLCACHEDIR), and the control file "KTXCACHE." there that maps request keys to them.
//
// Control file: the version line ("V3R6M1"), then one line per entry "%3s %02d %03d%s" (id, key
// kind, key length, key; kind 7 goes on with " %03d%s", its value). The shadow file of an entry
// is "KTXCACHE." followed by its id. A shadow file is a sequence of records: u16 little-endian
// length, then the bytes (AdeLSFRecord).
//
// Every key made begins with who answered (AdeCacheServerKey): the server's name and host, and the
// CCSID and code page the answer was converted with; the kind's own key follows. A request to an
// active server looks its whole key up and may make an entry. A lookup that may not make one (a
// server not active, or a daemon-served alias not set up yet, which is not set up just to look)
// takes the latest entry of the server's name whatever its host and CCSID; the name "OS600"
// takes any server's. Entries whose keys name no server (those of a control file of another
// version) are kept, and answer only "OS600"; a save writes them after a line "V3R6M0" of their
// own, so that they name none when read back.
//
// Each process keeps its own table, loaded on first use. An entry made by a lookup is pending
// until its filler ends the fill (AdeCacheEndFill): a complete fill is saved by the next
// AdeCacheCtlUpdate, a failed one is forgotten and its shadow file removed. Between processes an
// exclusive lock on "KTXCACHE.lock" covers the making of an entry and the saving of the control
// file; a save merges this process's entries into what the file holds, so the entries of other
// processes survive, and new ids never repeat one in use. A save deletes no file.
//
// Thread safe: one process-wide mutex guards the table and the current id.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct ActTabEntry;

namespace merl::request {

// Internal codes of the cache; they never leave the library.
inline constexpr std::uint16_t kCacheKeyNotFound = 4097;
inline constexpr std::uint16_t kCacheFileError = 4099;
inline constexpr std::uint16_t kCacheNoTable = 4100;
inline constexpr std::uint16_t kCacheEntryCreated = 4101;
// Codes the request functions see.
inline constexpr std::uint16_t kCacheNoEntry = 705;
inline constexpr std::uint16_t kCacheNoMemory = 708;

// The kind of device-file answers, whose entries keep a value instead of a shadow file.
inline constexpr std::uint8_t kCacheValueKind = 7;

// Looks the key of `kind` (1 to 10) up for a request to `server` and copies the shadow file's
// path (kind 7: the kept value, or the key with flag 0x80) to *out, which may hold at most
// outSize - 1 characters. 1 with *rc 0: the key is known. 1 with *rc 709: a new entry and an
// empty shadow file, for the caller to fill and end with AdeCacheEndFill. 0: no usable path,
// *rc says why; *rc 0 means the key cannot be cached here: ask the host and fill nothing.
// The key is built of the server's active entry, the text and the block of key data, as the
// kind takes them. The workstation ("LOCAL", empty or null) has no entries (705). A server that
// is not active, and a daemon-served alias not set up yet, are first looked up by name (see
// above); with a miss the alias is set up (333 when it cannot be) and the other is 705. With
// flag 0x80 (refresh) a server that is not active gets 0 with *rc 0: only its host could answer.
// A server without an active entry is first asked of the daemon (IsVDEServer), which starts the
// daemon when none runs; a server it serves is active then.
int AdeCacheLocateShadowFile(const char* server, std::uint8_t kind, std::uint32_t flags,
                             const char* keyText, std::span<const std::uint8_t> keyData,
                             std::string* out, std::size_t outSize, std::uint16_t* rc);

// Ends the fill of the shadow file at `path` that a lookup answered with 709 (or a refresh of a
// known key): complete, the entry may be saved; failed, the entry is forgotten and the file
// removed.
void AdeCacheEndFill(const std::string& path, bool complete);

// Reads (write false: at most *length bytes into buffer, *length the record's length) or writes
// (*length bytes of buffer) one record of a shadow file: 0; 133 null file or buffer; 260 the file
// ends before the record; 130 the record is longer than *length (its length field consumed);
// 4102 a length field not read or written whole; 4103 record bytes not read or written whole.
std::uint16_t AdeLSFRecord(std::FILE* file, bool write, void* buffer, std::uint16_t* length);

// The first-use set-up of the process: directory, table and control file. 0, 704, 4099 or 4100.
std::uint16_t AdeCacheInit();

// Looks `key` of `kind` up; with createAllowed a new key gets an entry and an empty shadow file
// (4101). *out receives the path (kind 7: the value), *capacity in the room of *out with its NUL,
// out the length delivered. 0, 388 (does not fit), 4097 (not found), 4099, 4100, 4101, 4102 or
// 705 (no id left).
std::uint16_t AdeCacheExist(std::uint8_t kind, const std::string& key, bool createAllowed,
                            std::string* out, std::uint32_t* capacity);

// Replaces the value of a kind-7 entry: 0, 4097, 4100 or 4103.
std::uint16_t AdeCacheTEUpdate(std::uint8_t kind, const std::string& key, const char* value,
                               std::uint16_t valueLength);

// Saves the control file: 0, 4099 or 4100.
std::uint16_t AdeCacheCtlUpdate();

// The key text the cache builds for `kind` from the key arguments; false when the arguments do
// not hold what the kind takes.
bool AdeCacheBuildKey(std::uint8_t kind, std::uint32_t flags, const char* keyText,
                      std::span<const std::uint8_t> keyData, std::string* built);

// The beginning of every key of requests to the server of `entry`: its name and, after a "/", its
// host (the location of a configured host; for a host job the system name it sent, else its
// address; nothing when the record holds none), then the host CCSID and the workstation code
// page, each followed by a blank. None when the name is empty or holds a blank or a "/", the
// host a blank, or either a control byte.
std::optional<std::string> AdeCacheServerKey(const ActTabEntry& entry);

// A key split after its server part: the server's name, and the kind's own key. A key that does
// not begin with a server part ("NAME[/HOST] CCSID CODEPAGE ") has an empty name and is the
// kind's key whole.
struct CacheKeyParts {
  std::string_view server;
  std::string_view kindKey;
};
CacheKeyParts splitCacheKey(std::string_view key);

// Forgets the table and the current id, as a process that starts afresh finds the cache: the
// next use reads the control file again (tests and fuzzing).
void forgetShadowCacheTable();

// Forgets the table, the current id and the first-use flag, and clears szLSFDir (tests).
void resetShadowCacheForTests();

}  // namespace merl::request
