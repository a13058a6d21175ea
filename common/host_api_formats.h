#pragma once
// Layouts of the host APIs that the host-API library calls and the simulated host answers: the
// error code parameter, the user information format USRI0300 and the job information format
// JOBI0700. On the host, integers are big-endian and texts are in the job's CCSID.

#include <cstddef>

namespace merl::hostapi {

// The error code parameter: u32 bytes provided, u32 bytes available (0: no exception), the
// 7-character exception id, a reserved byte, then the exception data. With 0 bytes provided an
// exception is sent as an escape message instead; 1 to 7 bytes provided is itself an error.
inline constexpr std::size_t kErrorCodeSize = 116;  // as the workstation's callers provide it
inline constexpr std::size_t kErrorAvailableOffset = 4;
inline constexpr std::size_t kErrorIdOffset = 8;
inline constexpr std::size_t kErrorIdLength = 7;
inline constexpr std::size_t kErrorDataOffset = 16;

// Every receiver starts with u32 bytes returned and u32 bytes available.
inline constexpr std::size_t kBytesReturnedOffset = 0;
inline constexpr std::size_t kBytesAvailableOffset = 4;

// Object names on the host: 10 characters, blank-padded; a qualified name is name and library.
inline constexpr std::size_t kNameLength = 10;
inline constexpr std::size_t kQualifiedNameLength = 20;

// USRI0300 of QSYRUSRI, as far as the workstation reads it.
inline constexpr char kUsri0300[] = "USRI0300";
inline constexpr std::size_t kFormatNameLength = 8;
inline constexpr std::size_t kUsriProfileOffset = 8;
inline constexpr std::size_t kUsriCurrentLibraryOffset = 138;
inline constexpr std::size_t kUsri0300Length = kUsriCurrentLibraryOffset + kNameLength;
inline constexpr char kNoCurrentLibrary[] = "*CRTDFT";  // in the current library field

// JOBI0700 of QUSRJOBI: the job's library list. After the job's identity (as in every JOBI
// format) come four u32 counts and then one 11-byte entry (name and a blank) per library, in
// the order of the counts: system part, product libraries, current library, user part.
inline constexpr char kJobi0700[] = "JOBI0700";
inline constexpr std::size_t kJobiSystemCountOffset = 64;
inline constexpr std::size_t kJobiProductCountOffset = 68;
inline constexpr std::size_t kJobiCurrentCountOffset = 72;  // 0 or 1
inline constexpr std::size_t kJobiUserCountOffset = 76;
inline constexpr std::size_t kJobiLibrariesOffset = 80;
inline constexpr std::size_t kJobiLibraryEntryLength = 11;

}  // namespace merl::hostapi
