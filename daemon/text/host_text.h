#pragma once
// The daemon's byte routines for host text: in-place conversion through its own EBCDIC/ASCII
// tables (host_text_tables.h), the field converters of the signature and handshake records, the
// upper-casing of names and the 16-bit byte swap. All are pure functions of their arguments and
// safe on any thread.

#include <cstddef>
#include <cstdint>

// The first `length` bytes of the buffer through the EBCDIC-to-ASCII or ASCII-to-EBCDIC table;
// a length of 0 or less does nothing.
void ipEbcdicToAscii(unsigned char* buffer, int length);
void ipAsciiToEbcdic(unsigned char* buffer, int length);

// The length of a field of the signature record.
inline constexpr std::size_t kSigFieldLength = 16;

// Converts a 16-byte signature field from EBCDIC to ASCII in place, up to its first zero byte
// and never beyond its 16 bytes: a field without a zero byte is taken whole (it then has no
// terminator; read it with strnlen(field, kSigFieldLength)).
void ipCvtSigField(char* field);

// The first word of a blank-padded EBCDIC field of `length` bytes (cut to 512) as upper-case
// ASCII text: leading blanks skipped, the word ends at a blank, a zero byte or the field's end.
// `target` holds length + 1 bytes (at most 513); a length of 0 or less gives the empty text.
void ipCvtHostField(char* target, const unsigned char* source, int length);

// Upper-cases the letters a to z of a zero-terminated text in place; returns the text.
char* ipStrUpper(char* text);

// The value with its two bytes exchanged.
constexpr std::uint16_t ipSwap16(std::uint16_t value) {
  return static_cast<std::uint16_t>((value << 8) | (value >> 8));
}
