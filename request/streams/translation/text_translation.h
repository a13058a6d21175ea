#pragma once
// What the two translators (AdeXlate, VDEXlate) share.

#include <cstddef>
#include <cstdint>
#include <cstring>

struct XCB;

namespace merl::request {

// Only bit 0 of the direction flags counts: set, the source is host text.
inline bool fromHost(std::uint16_t flags) { return (flags & 1) != 0; }

// The source's length: `length` itself, or for -1 the length of the NUL-terminated source.
inline std::size_t sourceLength(const char* source, std::int16_t length) {
  return length == -1 ? std::strlen(source) : static_cast<std::size_t>(length);
}

// The room of a field translated in place: its length, or for -1 its text and NUL; at most what a
// 16-bit out-length can say.
inline std::uint16_t fieldCapacity(const char* field, std::int16_t length) {
  if (length >= 0) return static_cast<std::uint16_t>(length);
  if (length < -1 || !field) return 0;
  const std::size_t room = std::strlen(field) + 1;
  return static_cast<std::uint16_t>(room < 0xFFFF ? room : 0xFFFF);
}

using Translator = std::uint16_t (*)(std::uint16_t flags, const char* source, char* target,
                                     std::int16_t length, std::uint16_t* outLength, XCB* xcb);

// AdeXlate into a target of `capacity` bytes (the NUL of a length of -1 included): a result that
// does not fit is refused (328, out-length 0), never written past the target.
std::uint16_t adeXlateWithRoom(std::uint16_t flags, const char* source, char* target,
                               std::int16_t length, std::uint16_t* outLength, std::size_t capacity,
                               XCB* xcb);

// The classic translator for callers that know their target's room: *outLength holds it on
// entry, as it does for VDEXlate. Double-byte text without its markers grows by its shift
// characters on the way to the host, so its target needs more room than the source.
std::uint16_t adeXlateToRoom(std::uint16_t flags, const char* source, char* target,
                             std::int16_t length, std::uint16_t* outLength, XCB* xcb);

// A field translated in place, with its capacity as the out-length.
inline std::uint16_t translateInPlace(Translator translator, std::uint16_t flags, char* field,
                                      std::int16_t length, XCB* xcb) {
  std::uint16_t outLength = fieldCapacity(field, length);
  return translator(flags, field, field, length, &outLength, xcb);
}

}  // namespace merl::request
