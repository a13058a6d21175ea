#pragma once
// What the classic and the daemon-path opens of streams share: the variant a request takes (the
// server's IPC channel, or the daemon), the making of an ADECB and the texts of their reports.

#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "common/active_server_table.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/transport/request_framing.h"
#include "request/streams/lifecycle/stream_hooks.h"

namespace merl::request {

// The connection record a request translates with: a copy of the server's, taken under the
// active-server table's lock when the request starts. A removal of another server moves the
// table's entries; a copy keeps its own code pages and CCSIDs whatever happens there.
class ServerXcb {
 public:
  ServerXcb() = default;
  explicit ServerXcb(std::optional<XCB> xcb) : xcb_(std::move(xcb)) {}
  ServerXcb(ServerXcb&&) = default;
  ServerXcb& operator=(ServerXcb&&) = default;

  // The copy, or null when the server was not active.
  XCB* get() { return xcb_ ? &*xcb_ : nullptr; }

 private:
  std::optional<XCB> xcb_;
};

// The size of an open's request and reply buffer.
inline constexpr std::size_t kOpenBufferSize = 12308;
// The size of a member read's I/O buffer.
inline constexpr std::size_t kMemberIoBufferSize = 4098;

// A copy of the connection record of the stream's server: through the daemon or (classic) of the
// server its channel connects to.
ServerXcb streamXcb(bool daemon, const ADECB& adecb);

struct OpenVariant {
  bool daemon;
  const VariantPolicy& policy;
  // How the variant's reports begin: "AdeOpen"/"VDEOpen" and "ADEOPEN"/"VDEOPEN", or those of the
  // member opens.
  const char* name;
  const char* upperName;
  // The program name a daemon-path request carries (blank-padded); unused on the classic variant.
  const char* programName;

  // A copy of the connection record whose CCSID the stream's texts are translated to and from.
  ServerXcb xcb(const ADECB& adecb) const;
  // Sends the request on the stream's variant: 0, or 133 when the channel write fails, or the
  // daemon transport's code.
  std::uint16_t send(ADECB& adecb, std::span<const std::uint8_t> request) const;
  // Reads the first answer record (room `capacity`).
  std::uint16_t receive(ADECB& adecb, std::uint8_t* buffer, int capacity, int* received) const;
  // Reads one record of the stream's answer into `buffer` (room `capacity`): 0 with *received
  // the bytes placed and *reply the channel's reply (classic; 0 on the daemon path); else the
  // channel's or the daemon transport's failure code (133 for a length beyond the room).
  std::uint16_t readRecord(ADECB& adecb, void* buffer, int capacity, int* received,
                           int* reply) const;
  // AdeDecodeFileInfo or VDEDecodeFileInfo; `adecb` (may be null) keeps the part name and the
  // type filter.
  std::uint16_t decodeFileInfo(std::uint32_t selector, std::span<const std::uint8_t> source,
                               std::span<char> target, std::uint16_t* outLength, XCB* xcb,
                               bool wantPartName, ADECB* adecb = nullptr) const;
};

// A new, zeroed ADECB in *out for the variant (a daemon-path one carries the variant's program
// name): 0, or 13 after the report "<name>: Allocate ADECB" (`step` names it otherwise).
std::uint16_t newAdecb(const OpenVariant& variant, ADECB** out,
                       const char* step = "Allocate ADECB");

// Sizes a buffer; false after the internal error report `report` when memory runs out.
template <typename Buffer>
bool allocate(Buffer& buffer, std::size_t size, const std::string& report);
void reportAllocationFailure(const OpenVariant& variant, const char* step);

// Reports `text` with "%X" replaced by the code in hexadecimal and "%s" by the path.
void reportCache(std::string text, unsigned code = 0, const std::string& path = {});

// Reads the next record of the stream's shadow file (an open file) into `buffer` (room *length;
// on return the record's length): the record reader's code (0, 260 at the end), or 707 after
// the report "<upperName>: LSF FREAD, BAD <kind> RECORD FROM %s." (4102) or "... DATA FROM %s."
// (4103) with the shadow path. `kind` is "(LIST)", "(FIELD)" or "(DBF)".
std::uint16_t readShadowRecordOf(const char* upperName, const char* kind, ADECB& adecb,
                                 void* buffer, std::uint16_t* length);

// Appends a record to the stream's shadow file: 0; 133 from the record writer as it is; any
// other failure 707, after the report "<upperName>: LSF FWRITE ERROR, <kind> <recordTo> %s."
// (4102) or "... <kind> DATA TO %s." (4103). `recordTo` is "RECORD TO" or "RECORD LENGTH TO".
std::uint16_t writeShadowRecordOf(const char* upperName, const char* kind, const char* recordTo,
                                  ADECB& adecb, const void* record, std::uint16_t length);

// Looks the stream's answer up in the shadow-file cache. True when the open ends here with *rc:
// the shadow file opened for reading ("rb"; *rc the lookup's code), or the cache's failure code,
// or 707 after the report `readFailure` (its %X the opcode, its %s the path) when the file
// cannot be opened. False: ask the host, filling the cache when cacheWrite is now set (a refresh,
// or a new entry for a host server), or not at all.
bool openShadowFile(ADECB& adecb, const ShadowLookup& lookup, const std::string& readFailure,
                    std::uint16_t* rc);

// Marks the shadow file of a stream that fills the cache with the cache version and opens it for
// writing ("wb"): 0; PRXSetEAs's code after the report "<upperName> - LSF PRXSETEAS RC = %X TO
// %s."; 707 after the report `writeFailure` (its %X the opcode, its %s the path).
std::uint16_t openShadowFill(const OpenVariant& variant, ADECB& adecb,
                             const std::string& writeFailure);

// Whether the server's answers carry project-manager part names: its entry's host type holds
// "600" and its host class is 3 or more.
bool carriesPartNames(const char* server);
// The host class of the server's active entry when its host type holds "600"; none otherwise.
std::optional<std::uint8_t> classOf600Host(const char* server);

void reportAllocationFailure(const std::string& report);

template <typename Buffer>
bool allocate(Buffer& buffer, std::size_t size, const std::string& report) {
  try {
    buffer.assign(size, {});
    return true;
  } catch (const std::bad_alloc&) {
    reportAllocationFailure(report);
    return false;
  }
}

}  // namespace merl::request
