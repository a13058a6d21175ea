#pragma once
// Layouts of the host APIs that the host-API library calls and the simulated host answers: the
// error code parameter, the user information format USRI0300, the job information format
// JOBI0700, the user-space attributes, the CCSID APIs' feedback and the product's own program.
// On the host, integers are big-endian and texts are in the job's CCSID.

#include <cstddef>
#include <cstdint>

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
// An object's text description: 50 characters, blank-padded.
inline constexpr std::size_t kTextDescriptionLength = 50;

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

// SPCA0100 of QUSRUSAT: bytes returned and available, u32 space size, 1-byte extendability
// ('1' extendable), 1-byte initial value, the space's library.
inline constexpr char kSpca0100[] = "SPCA0100";
inline constexpr std::size_t kSpcaSizeOffset = 8;
inline constexpr std::size_t kSpcaExtendabilityOffset = 12;
inline constexpr std::size_t kSpcaInitialValueOffset = 13;
inline constexpr std::size_t kSpcaLibraryOffset = 14;
inline constexpr std::size_t kSpca0100Length = kSpcaLibraryOffset + kNameLength;  // 24

// The attribute record of QUSCUSAT: u32 number of attributes, then per attribute u32 key, u32
// length of its data and the data. Key 1 is the space's size (u32 data).
inline constexpr std::uint32_t kSpaceSizeKey = 1;

// The product's library on the host, and its program that tells whether the system is a
// double-byte one: one output parameter of 1 character, "1" for a double-byte system, else "0".
inline constexpr char kProductLibrary[] = "QMERL";
inline constexpr char kDoubleByteProgram[] = "VDESYSVAL";

// The CCSID APIs QTQGRDC and QTQGESP report through a 12-byte feedback: u16 class, u16 code
// (both 0: no error), two u32. QTQGESP's elements: at most 32 u32 values in 128 bytes.
inline constexpr std::size_t kFeedbackLength = 12;
inline constexpr std::size_t kEncodingElementsLength = 128;
inline constexpr std::size_t kMaxEncodingElements = kEncodingElementsLength / 4;

}  // namespace merl::hostapi
