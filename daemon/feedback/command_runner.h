#pragma once
// Starting the programs of the feedback path: an argument vector built element by element,
// started by name without a shell, from the daemon's own directory before PATH, with no
// descriptor of the daemon above standard error, so host text never becomes a further argument or
// shell syntax and no child holds a socket of the daemon.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A program to start: its argument vector and the command line shown for it in the trace and
// the announcement.
struct AckCommand {
  std::vector<std::string> argv;
  std::string display;

  // A command line that a user gave as text: split into words (double quotes group blanks),
  // after white space is stripped from both ends; shown as given.
  static AckCommand fromLine(const std::string& commandLine);
  // Adds a word as one element, shown as it is.
  AckCommand& word(const std::string& text);
  // Adds a text as one element, whatever it holds; shown in double quotes.
  AckCommand& quoted(const std::string& text);
};

// Starts the command, after showing it in an information box (type 51) when announce is set, and
// waits up to 30 seconds for the program to end; a program that runs longer is left running and
// reaped when it ends. 1 when the program was started; 0 when it could not be (shown as type 30,
// with the error's text and its code as four digits).
int AckRunCommand(const AckCommand& command, int announce);

// The first line of the system's text for an error number (errno), at most 255 characters, into
// text (256 bytes): 1. For a number without a text, "NO SYSTEM MESSAGE FOR WIN ERROR #n. RC=0."
// and 0.
int TcpWinErrorText(std::uint32_t error, char* text);

namespace merl::daemon {

// How long AckRunCommand waits for a program (30 seconds unless a test sets another).
void setCommandWait(std::chrono::milliseconds wait);

}  // namespace merl::daemon
