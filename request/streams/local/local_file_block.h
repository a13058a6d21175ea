#pragma once
// The state of one workstation-local stream (LocalFileBlock), held by its ADECB from the open to
// the close, and the helpers the local operations share about it.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "request/streams/local/local_server.h"
#include "request/streams/transfer/member_file_writer.h"

struct ADECB;

namespace merl::request {

// The sequence-number columns of a member file: `length` characters from column `start`
// (1-based) to `end`. `relocate` when start is above 1: the field then moves to the front of a
// record read and back behind the text when written.
struct LocalSequence {
  bool relocate = false;
  std::uint16_t start = 0;
  std::uint16_t length = 0;
  std::uint16_t end = 0;
};

enum class LocalListKind : std::uint8_t { kDrives = 0, kDirectories = 1, kFiles = 2 };

// state bits
inline constexpr std::uint16_t kLocalShortWrite = 0x02;  // the close reports 394
inline constexpr std::uint16_t kLocalRawBlock = 0x08;    // block mode without relocation

struct LocalFileBlock {
  // Put streams: the file's path, and the new file that replaces it at the close (the ADECB's
  // localFp while open; a stream freed without its close removes it).
  std::string path;
  MemberFileWriter replacement;
  // Block-mode put streams: a line whose LF has not come yet.
  std::string keptLine;
  // Read streams: the next unread byte of ioBuffer (which holds savedRequestLength bytes), and a
  // rebuilt record that did not fit the caller's block.
  std::size_t readPos = 0;
  std::string pendingRecord;
  bool hasPending = false;

  // List streams: the directory searched as given, with its '/' (empty: the current one; put
  // before entry names), the pattern, the ".TYPE" filter, the entries found (names, sorted;
  // drive lists: the drives), the next entry, and a record waiting for the next read.
  std::string directoryPrefix;
  std::string pattern;
  std::optional<std::string> typeFilter;
  std::vector<std::string> entries;
  std::size_t findHandle = 0;
  std::string record;
  bool hasRecord = false;
  LocalListKind listKind = LocalListKind::kFiles;

  std::uint16_t state = 0;
  bool blockMode = false;  // open flag 0x02
  LocalSequence sequence;
};

// The sequence columns of an options text ("SEQLN=6 SEQST=73"); null leaves them off.
LocalSequence AdeLocalParseSequence(const char* options);

// Frees the local state of the stream: its block, its buffer, its open file.
void AdeLocalCleanup(ADECB* adecb);

// Allocates a fresh block for the stream; false when there is no memory.
bool newLocalFileBlock(ADECB& adecb);

// Sets the sequence columns of `options` and the mode of `flags` (0x02 block mode) of an opened
// stream: block mode without relocation is raw and has no buffer; every other mode gets the
// 4,099-byte buffer. 0, or 13 when there is no memory for it.
std::uint16_t prepareLocalStream(ADECB& adecb, const char* options, std::uint32_t flags);

// A record read with relocation: the sequence field (columns start to end, blank-filled) then
// the text of columns 1 to start-1 without trailing blanks; `lastLine` with an empty text: one
// blank behind the field.
void relocateForRead(const LocalSequence& sequence, std::string_view line, bool lastLine,
                     std::string* record);

// A line written with relocation: the text behind the record's first `length` characters, cut
// and blank-padded to start-1 characters, then those first characters.
void relocateForWrite(const LocalSequence& sequence, std::string_view record, std::string* line);

// The local time `when` as a LocalDateTime; false when it has none.
bool toLocalDateTime(std::time_t when, LocalDateTime* out);

// Reads the attribute `name` of the workstation file `file` (as PRXGetEA keys it) into *value,
// without its NUL: 0, or the code of PRXGetEA.
std::uint16_t readFileAttribute(const char* file, const char* name, std::string* value);

// Writes what a put stream still holds (gathered lines, a kept partial line); its code.
std::uint16_t finishLocalPut(ADECB& adecb);

// The next record of a list stream.
std::uint16_t readLocalList(ADECB& adecb, char* buffer, std::uint16_t capacity,
                            std::uint16_t* length);

}  // namespace merl::request
