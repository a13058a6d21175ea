#pragma once
// The message records of a command stream as a read delivers them: text lines for the caller,
// and each message for the command window.
//
// Which items a record holds, in this order, is chosen by the stream's open flags:
//
//   0x10000000  LL string: the message identifier
//   0x80000000  u32: the severity
//   0x40000000  LL string: the message text, then 6 bytes (delivered as received)
//   0x20000000  LL string: further text
//
// Without any of 0x10000000, 0x20000000 and 0x80000000 the record is one LL string followed by
// raw bytes.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "request/streams/transport/request_framing.h"

struct XCB;

namespace merl::request {

inline constexpr std::uint32_t kCommandIdentifier = 0x10000000;
inline constexpr std::uint32_t kCommandFurtherText = 0x20000000;
inline constexpr std::uint32_t kCommandText = 0x40000000;
inline constexpr std::uint32_t kCommandSeverity = 0x80000000;

// Decodes `record` (the bytes read; it must not overlap `target`) into `target` (the caller's
// buffer), translating texts from the host CCSID. `log` receives each message as it goes to the
// command window.
//
// With item flags: the identifier and a line feed; the severity as three right-aligned digits
// and a line feed (only while nothing failed and more than 4 bytes of room are left); the text,
// a line feed and the 6 bytes as received when 6 bytes of room are left (logged as the line so
// far, up to the text); further text and a NUL. The last byte written becomes NUL, so the result
// is one NUL-terminated text of lines (with the 6 bytes last, their last one is that NUL); an
// empty result is the empty text. *outLength is not set. Without item flags: the text, its NUL, and
// the raw bytes after it as far as they fit; *outLength the bytes delivered.
//
// 0; 388 when a text was cut to the room left (nothing is written past `target`); 133 when the
// record does not hold an item its flags announce (or an LL length runs past it); a
// translation failure's code.
std::uint16_t decodeCommandRecord(const VariantPolicy& policy, std::uint32_t openFlags,
                                  std::span<const std::uint8_t> record, std::span<char> target,
                                  std::uint16_t* outLength, XCB* xcb,
                                  const std::function<void(const char* text)>& log);

}  // namespace merl::request
