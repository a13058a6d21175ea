#pragma once
// The decoded handshake of one STRMERL host server (HostServerRecord) and the pure routines that
// read it: the host release, the PTF time stamps, the double-byte rule and the connection record
// (XCB) registered for the server.
//
// The handshake record (at most 256 bytes, EBCDIC texts, big-endian numbers):
//
//     0  server name, 8            8  server type, 3         11  release, 4
//    17  interactive flag         32  host user id, 10       42  host serial number, 16
//    69  host CCSID, u16          72, 79, 112  PTF stamps, 7 each
//   119  qualified job name, 26
//
// Each connection thread owns one record; nothing here is shared.

#include <cstddef>
#include <cstdint>

#include "common/active_server_table.h"
#include "platform/named/named_file_mapping.h"

inline constexpr std::size_t kHandshakeMax = 256;
inline constexpr std::size_t kHostRecordText = 32;

// Offsets in the handshake record.
inline constexpr std::size_t kHsServerName = 0;
inline constexpr std::size_t kHsServerType = 8;
inline constexpr std::size_t kHsRelease = 11;
inline constexpr std::size_t kHsInteractive = 17;
inline constexpr std::size_t kHsHostUser = 32;
inline constexpr std::size_t kHsSerial = 42;
inline constexpr std::size_t kHsCcsid = 69;
inline constexpr std::size_t kHsPtfStamps[3] = {72, 79, 112};
inline constexpr std::size_t kHsJobName = 119;
inline constexpr std::size_t kJobNameLength = 26;

struct HostServerRecord {
  char serverName[kHostRecordText];  // at most 8 characters, upper case
  char serverType[kHostRecordText];  // at most 3 characters, upper case
  char hostSerial[kHostRecordText];  // at most 16 characters
  char hostUser[kHostRecordText];    // at most 10 characters
  std::int32_t hostCcsid;
  std::int32_t pcCodePage;  // the workstation's ANSI code page
  std::int32_t dbcs;        // 0 or 1
  std::int32_t hostRelease;  // SrvDecodeHostVersion's value
  std::int32_t handshakeLength;
  std::int32_t ptfStamps[3][6];
  std::uint8_t interactive;  // 0 or 1
  std::uint8_t beeps;        // a copy of tcpDaemonConfig.beeps
  // The debugger block: the mapping kept open while the connection lives (invalid when none).
  merl::named::NamedFileMapping debuggerBlock;
  char debuggerBlockName[kHostRecordText];  // the server name followed by "DEWD"
  // Which host the job runs on, for the connection record: the system name its signature gave
  // (empty when none) and the IPv4 address its connection came from (network byte order).
  char hostSystem[kHostRecordText];
  std::uint32_t hostAddress;
};

// The host release of the four release bytes: 1 for 00 00 00 01; otherwise 100 × version + 10 ×
// release + modification when that is a release the daemon knows (230, 310, 311, 320, 360,
// 370, 410, 420, 430, 440), else 0. Releases 0 and 1 are not supported.
int SrvDecodeHostVersion(const unsigned char* bytes);

// One PTF time stamp: a u16 big-endian and five single bytes, in that order.
void SrvDecodePtfStamp(int* stamp, const unsigned char* bytes);

// "%02d/%02d/%02d - %02d:%02d:%02d" into `text` (room for 64 bytes).
void SrvFormatPtfStamp(char* text, const int* stamp);
inline constexpr std::size_t kPtfTextSize = 64;

namespace merl::daemon {

// The release's trace text ("V4R4M0", "UNKNOWN" for 0 and 311).
const char* hostReleaseText(int release);
// The host class the request library reads from the XCB: 1, 3, 4 or 6 by release, 0 for 311
// and for releases the daemon refuses.
std::uint8_t hostClassOf(int release);
// 1 when the workstation's code page or the host's CCSID is double-byte, else 0.
int dbcsFlag(std::uint32_t pcCodePage, std::uint32_t hostCcsid);

// The connection record registered for a STRMERL server: all zero but the host CCSID (24), the
// code page (28), the host's address (32), keepActive 1 (40), the double-byte flag (44), the
// host class (61), the host's system name when it has at most 8 characters (95) and the host
// user id with a terminating zero (104).
XCB strmerlConnectionRecord(const HostServerRecord& record);

}  // namespace merl::daemon
