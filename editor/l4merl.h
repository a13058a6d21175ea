#pragma once
// The editor extension's one entry, which the editor calls for every command that begins with
// its command word MERL.

#include <cstdint>

#define L4MERL_API __attribute__((visibility("default")))

extern "C" {

// `editor`: the editor's handle, passed on to every editor call; `reason` 1 and 3 deliver no
// command (`text` is not read then); otherwise `text` (null: empty) is the text after MERL:
// its first character selects the command. The value the extension ignores. The command's
// result: 0 for success, nothing done or no such command; 1 when a dialog or tool could not be
// had; a host transfer's return code; -6 for a command refused after the user was told, and for
// a failure the extension did not expect (logged in KTXERROR.LOG and shown on the message line).
L4MERL_API int LScompCall(std::uint32_t editor, std::uint16_t reason, std::uint32_t,
                          const char* text);

}  // extern "C"
