#pragma once
// Errors of the daemon's TCP conversations: the error classes and codes a conversation records,
// the socket error number of the last failed socket call of the thread, and the printed error
// report.

#include <string>

// Error classes, and the codes of classes 2 and 10.
inline constexpr int kErrNone = 0;
inline constexpr int kErrTcpIp = 1;     // a socket call failed; the code is its socket error number
inline constexpr int kErrTcpOther = 2;  // a transfer failed
inline constexpr int kErrNoHost = 3;    // the reverse look-up of a peer address failed
inline constexpr int kErrSystem = 10;   // a resource or argument failure
inline constexpr int kErrShortSend = 3;   // class 2: a send did not go out whole
inline constexpr int kErrReceive = 4;     // class 2: timed out, closed, or a wrong header
inline constexpr int kErrNoMemory = 1;    // class 10
inline constexpr int kErrNullHandle = 2;  // class 10

// Prints the error report to the daemon's standard output, whatever the trace mask:
//   classes 1, 2, 10: "Error: <text>\nThe error name is <name>, function name is <label>.\n",
//     class 1 with the text of the thread's last socket error, classes 2 and 10 with `text`
//     ("???" when null);
//   class 3: "Error: Remote location '<text>' not found.\n";
//   any other class: nothing.
// Returns the socket error number for class 1, else 0.
int ipLogError(int errorClass, const char* label, const char* text);

// The socket error number of the thread's last failed socket call and its text ("Unknown error"
// for a number without one).
void ipGetTcpError(std::string& text, int& code);

namespace merl::daemon {

// Records the socket error number of an errno value as the thread's last socket error and
// returns it.
int recordSocketError(int errnoValue);
// Records a socket error number as it is.
void setLastSocketError(int code);

}  // namespace merl::daemon
