#include "request/streams/translation/shift_markers.h"

namespace merl::request {

namespace {

// True for the four bytes either direction may change: 0x0E, 0x0F, 0x1E and 0x1F.
bool touched(char byte) { return (static_cast<unsigned char>(byte) & 0xEE) == 0x0E; }

}  // namespace

void prepareShiftMarkers(const char* text, std::size_t length, bool fromHost,
                         std::string& prepared) {
  prepared.clear();
  prepared.reserve(fromHost ? length + length / 2 + 2 : length);
  // The bytes between two touched ones go over as one run.
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char byte = text[i];
    if (!touched(byte)) continue;
    prepared.append(text + runStart, i - runStart);
    runStart = i + 1;
    if (fromHost) {
      if (byte == kShiftOut) prepared += kShiftOutMarker;
      prepared += byte;
      if (byte == kShiftIn) prepared += kShiftInMarker;
    } else if (byte != kShiftOutMarker && byte != kShiftInMarker) {
      prepared += byte;
    }
  }
  prepared.append(text + runStart, length - runStart);
}

}  // namespace merl::request
