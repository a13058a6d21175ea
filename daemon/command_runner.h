#pragma once
// Starting the programs of the feedback path: a command line split into words (double quotes
// group blanks), started by name without a shell, from the daemon's own directory before PATH,
// with close-on-exec descriptors only, so host texts never become shell syntax and no child holds
// a socket of the daemon.

#include <chrono>
#include <cstdint>
#include <string>

// Starts the command line, after showing it in an information box (type 51) when announce is
// set, and waits up to 30 seconds for the program to end; a program that runs longer is left
// running and reaped when it ends. The line is stripped of white space in place. 1 when the
// program was started; 0 when it could not be (shown as type 30, with the error's text and its
// code as four digits).
int AckRunCommand(std::string& commandLine, int announce);

// The first line of the system's text for an error number (errno), at most 255 characters, into
// text (256 bytes): 1. For a number without a text, "NO SYSTEM MESSAGE FOR WIN ERROR #n. RC=0."
// and 0.
int TcpWinErrorText(std::uint32_t error, char* text);

namespace merl::daemon {

// How long AckRunCommand waits for a program (30 seconds unless a test sets another).
void setCommandWait(std::chrono::milliseconds wait);

}  // namespace merl::daemon
