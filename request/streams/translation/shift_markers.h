#pragma once
// The markers that keep double-byte text at its host length on the workstation: 0x1E stands
// beside each shift-out 0x0E and 0x1F beside each shift-in 0x0F of host text, so that a
// conversion that consumes the shift characters leaves the markers where they stood.

#include <string>
#include <string_view>

namespace merl::request {

inline constexpr char kShiftOut = 0x0E;
inline constexpr char kShiftIn = 0x0F;
inline constexpr char kShiftOutMarker = 0x1E;
inline constexpr char kShiftInMarker = 0x1F;

// Prepares `text` for conversion: host text (fromHost) gets a 0x1E before every 0x0E and a 0x1F
// after every 0x0F; workstation text loses every 0x1E and 0x1F. Text that holds none of the four
// is returned as it is; any other is prepared in `scratch`, which the result then views.
std::string_view prepareShiftMarkers(std::string_view text, bool fromHost, std::string& scratch);

}  // namespace merl::request
