#include "request/streams/shift_markers.h"

namespace merl::request {

void prepareShiftMarkers(const char* text, std::size_t length, bool fromHost,
                         std::string& prepared) {
  prepared.clear();
  prepared.reserve(fromHost ? length + length / 2 + 2 : length);
  for (std::size_t i = 0; i < length; ++i) {
    const char byte = text[i];
    if (fromHost) {
      if (byte == kShiftOut) prepared += kShiftOutMarker;
      prepared += byte;
      if (byte == kShiftIn) prepared += kShiftInMarker;
    } else if (byte != kShiftOutMarker && byte != kShiftInMarker) {
      prepared += byte;
    }
  }
}

}  // namespace merl::request
