#pragma once
// The workstation-local server "LOCAL": workstation files behind the stream interface of host
// members, and the single operations on them (lock, dates, file information), for the request
// functions that are given a null or empty server, "LOCAL" or "local".
//
// Workstation files are Linux paths, case-sensitive. Reading, a line ends at LF, one CR before it
// dropped; writing, a line ends with LF. A byte 0x1A is data like any other. The only drive is
// "/". Every operation runs on the caller's thread; a stream belongs to one thread.
//
// Return codes: 0; 13 no memory; 129 a null name; 130 the caller's room is too small; 133 a bad
// stream or argument; 259 a file that cannot be opened or written (and any system error without
// a code of its own); 260 end of data; 261 no such drive, or a list that cannot be made; 286 the
// file changed since its stamp; 317 a directory of the path is missing; 384 the file is missing;
// 385 an invalid or too long name; 388 a record cut to the caller's room; 393 access denied; 394
// the disk is full (a short write).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ADECB;

namespace merl::request {

inline constexpr std::uint16_t kLocalNoFile = 259;
inline constexpr std::uint16_t kLocalNoDrive = 261;
inline constexpr std::uint16_t kLocalChanged = 286;
inline constexpr std::uint16_t kLocalNoPath = 317;
inline constexpr std::uint16_t kLocalNotFound = 384;
inline constexpr std::uint16_t kLocalBadName = 385;
inline constexpr std::uint16_t kLocalAccessDenied = 393;
inline constexpr std::uint16_t kLocalDiskFull = 394;

// Date and time of a workstation file, in local time: u16 little-endian year (four digits),
// month (1-12), day, hour, minute, second, then a zero byte. The binary date item of file
// information has the same layout.
using LocalDateTime = std::array<std::uint8_t, 8>;

// File-information and list item selectors (the caller's flags).
inline constexpr std::uint32_t kLocalItemPath = 0x00100000;     // full path and NUL
inline constexpr std::uint32_t kLocalItemDate = 0x80000000;     // LocalDateTime
inline constexpr std::uint32_t kLocalItemSize = 0x40000000;     // u32 little-endian
inline constexpr std::uint32_t kLocalItemType = 0x08000000;     // ".TYPE" text and NUL
inline constexpr std::uint32_t kLocalItemSubject = 0x02000000;  // ".SUBJECT" text and NUL
inline constexpr std::uint32_t kLocalItems = 0xCA100000;
inline constexpr std::uint32_t kLocalListDirectories = 0x200;  // list directories or drives
inline constexpr std::uint32_t kLocalCheckStamp = 0x8000;      // opens: stamp out / stamp check

// ---- Streams ----
// The opens fill the caller's ADECB (opcode set by the caller: 1 read, 2 list, 13 put); a
// failing open leaves no local state behind. `options` may carry "SEQLN=n SEQST=m": the member's
// sequence-number field of n characters from column m, which reads move to the front of each
// record and writes put back behind the text.

// Opens `path` for reading. With `info` (room `infoLength`) and a selector of kLocalItems in
// `flags`, the file information goes there first (as AdeLocalGetFileInfo). With 0x8000 the file's
// LocalDateTime goes to the 8 bytes at `dateTimeOut`. Flag 0x02: block mode.
std::uint16_t AdeLocalOpenRead(const char* path, const char* options, std::uint32_t flags,
                               char* info, std::uint16_t infoLength, void* dateTimeOut,
                               ADECB* adecb);

// Opens `path` for writing, created or emptied. With 0x8000 `stamp` is a MemberStamp (u16
// big-endian length n, then n bytes) that must equal the first n bytes of the file's
// LocalDateTime (else 286; no stamp 133).
std::uint16_t AdeLocalOpenWrite(const char* path, const char* options, std::uint32_t flags,
                                const void* stamp, ADECB* adecb);

// Opens a list of files (or, with 0x200, of directories, or of drives for "*", "/" or one
// letter) matching `wanted`: a directory part and a pattern of '*' and '?'. A byte 0x01 in `wanted`
// introduces a ".TYPE" value the listed files must have. Records: the name and NUL, then the
// items of the selector bits (kLocalItems but the path). The caller's text is not changed.
// Nothing matches: 384.
std::uint16_t AdeLocalOpenList(const char* wanted, std::uint32_t flags, ADECB* adecb);

// The next record of a local stream into `buffer` (room `capacity`; *length the bytes
// delivered). Record mode: one line without its line end (388 when cut to the room; the rest of
// the line is skipped). Block mode: whole lines with their LF. 260 at the end.
std::uint16_t AdeLocalReadRecord(ADECB* adecb, void* buffer, std::uint16_t capacity,
                                 std::uint16_t* length);

// Writes a record (record mode: one line; block mode: lines ended by LF, a last partial line kept
// for the next call). *written: the bytes taken.
std::uint16_t AdeLocalWriteRecord(ADECB* adecb, const void* data, std::uint16_t length,
                                  std::uint16_t* written);

// Ends a local stream: a put stream's waiting data written, the file closed; the local state
// freed. 394 when a write of the stream was short.
std::uint16_t AdeLocalClose(ADECB* adecb);

// Ends a put stream (AdeLocalClose); on 0 or 286 the written file's LocalDateTime goes to the 8
// bytes at `dateTimeOut` when given.
std::uint16_t AdeLocalClosePut(ADECB* adecb, void* dateTimeOut);

// ---- Single operations ----

// Nothing is locked: the file's LocalDateTime goes to the 8 bytes at `dateTimeOut`.
std::uint16_t AdeLocalLock(const char* path, void* dateTimeOut);

// `names`: NUL-terminated names, ended by an empty name. `out` receives one 10-byte record per
// name: u16 (native order) code, then the LocalDateTime (zero when the code is not 0). 0.
std::uint16_t AdeLocalGetDateTime(const char* names, void* out);

// Sets the modification time of each existing file of `names` to `dateTime` (a zero year: now);
// codes[i] receives the code of the i-th name (384 a missing file). 0, or 259 when the date is
// not a valid local time.
std::uint16_t AdeLocalSetDateTime(const char* names, std::uint32_t flags, LocalDateTime dateTime,
                                  std::uint16_t* codes);

// The items of `flags` (kLocalItems) of the file, in the order path, date, size, type, subject,
// into `buffer` (room `capacity`; 130 when an item does not fit).
std::uint16_t AdeLocalGetFileInfo(const char* path, std::uint32_t flags, char* buffer,
                                  std::uint16_t capacity);

// Stores ".TYPE" (0x08000000, the first text of `values`) and ".SUBJECT" (0x02000000, the next
// text) of the file.
std::uint16_t AdeLocalSetFileInfo(const char* path, const char* values, std::uint32_t flags);

// Starts the programmer's editor on `text` (MERLEDIT /C MERL D LOCAL text); 0 whatever the start
// gives.
std::uint16_t AdeLocalStartEditor(const char* text);

// Starts argv[0] with the arguments argv, no shell, standard input /dev/null, standard output and
// error this process's standard output; does not wait. 0, or -300 when it cannot be started.
int runProgram(const std::vector<std::string>& argv);

// ---- Helpers shared by the operations ----

// The code of a system error number (errno).
std::uint16_t AdeLocalMapSystemError(int number);

// The absolute, normalised path of `name` (links not resolved): 0; 129 a null name; 385 empty or
// longer than PATH_MAX; 259 a network name ("\\host\share").
std::uint16_t AdeLocalFullPath(const char* name, std::string* out);

// The file's LocalDateTime into *out (zeroed first): 0, or the code of the failure.
std::uint16_t AdeLocalFileDateTime(const char* path, LocalDateTime* out);

}  // namespace merl::request
