#include "request/streams/translation/shift_markers.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace merl::request {

namespace {

// True for the four bytes either direction may change: 0x0E, 0x0F, 0x1E and 0x1F.
bool touched(char byte) { return (static_cast<unsigned char>(byte) & 0xEE) == 0x0E; }

// Whether any byte of `text` is touched. Only bytes below 0x20 can be, so the text is looked at
// eight bytes at a time for one of those, and byte by byte from the first word that holds one.
bool anyTouched(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighBits = 0x8080808080808080;
  std::size_t at = 0;
  for (; text.size() - at >= sizeof(std::uint64_t); at += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    if (((word - 0x20 * kOnes) & ~word & kHighBits) != 0) break;
  }
  for (; at < text.size(); ++at)
    if (touched(text[at])) return true;
  return false;
}

}  // namespace

std::string_view prepareShiftMarkers(std::string_view text, bool fromHost, std::string& scratch) {
  if (!anyTouched(text)) return text;
  scratch.clear();
  scratch.reserve(fromHost ? text.size() + text.size() / 2 + 2 : text.size());
  // The bytes between two touched ones go over as one run.
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char byte = text[i];
    if (!touched(byte)) continue;
    scratch.append(text.substr(runStart, i - runStart));
    runStart = i + 1;
    if (fromHost) {
      if (byte == kShiftOut) scratch += kShiftOutMarker;
      scratch += byte;
      if (byte == kShiftIn) scratch += kShiftInMarker;
    } else if (byte != kShiftOutMarker && byte != kShiftInMarker) {
      scratch += byte;
    }
  }
  scratch.append(text.substr(runStart));
  return scratch;
}

}  // namespace merl::request
