#pragma once
// The tones that mark the start and the end of a STRMERL server's connection when the daemon's B
// option is on. Each tone lasts 125 ms and is followed by a pause of 125 ms.
//
//   kind 1  connection set up            750, 850, 950 Hz
//   kind 2  connection ended normally    950, 850, 750 Hz
//   kind 3  connection ended on an error 950, 850, 750 Hz
//
// Linux has no tone generator of its own: by default a tone rings the terminal bell of the
// daemon's standard error when that is a terminal and takes the tone's time; tests install a
// recorder. Thread-safe.

#include <functional>

struct HostServerRecord;

inline constexpr int kBeepConnected = 1;
inline constexpr int kBeepEnded = 2;
inline constexpr int kBeepFailed = 3;

// Plays the tones of the kind; nothing for a null record, a record whose beep flag is cleared or
// any other kind.
void TcpBeep(const HostServerRecord* record, int kind);

namespace merl::daemon {

// Plays one tone of `hertz` for `milliseconds` and the pause after it. Null restores the default.
using ToneOutput = std::function<void(int hertz, int milliseconds)>;
void setToneOutput(ToneOutput output);

}  // namespace merl::daemon
