#pragma once
// The daemon's command line: two passes over the arguments that fill tcpDaemonConfig, run by the
// main thread one after the other before the listener and the window exist.
//
// An option starts with '-' or '/'; the letter after it (either case) names it and the rest is
// its value. Errors are shown with TcpShowError (type 1 unknown option, 3 incorrect syntax, 4
// incorrect port) with the whole argument as text1, and traced at level G.

#include <string>
#include <vector>

// The first pass: restores the defaults (the server-name list emptied) and takes the trace
// options: T with g, f, l, d or a (trace levels; d and a also dump records) or o<seconds> (the
// TCP time-out), C with "+", "" or "-" (upper-case trace lines). Other arguments are passed over.
// 1 when every trace option was correct, 0 after an error.
int TcpProcessTraceArgs(int argc, char** argv);

// The second pass: every other option (A, B, N, P=, R, S=, U=, Y=, Z=, F=), and the words STOP
// and EXIT (spelt with S or E as the letter), which ask the running daemon to quit and end this
// process with status 0. The word SERVER ends the pass at once with 1. An argument without
// prefix is an unknown option. 1 when every option was correct, 0 after an error.
//
// F=path reads the options S=, U=, Y= and Z= from a file, one a line as on the command line
// ("-Z=SECRET"; empty lines are passed over), where they take effect as if they stood in place of
// the F option. The file must be a regular file of the user's own that others can neither read
// nor write (mode 0600); any other file, or a line that is not one of these options, is refused
// with error type 31, which names the file and what is wrong with it. The file's bytes are wiped
// once read.
//
// Once the pass is done, whatever its result, the values of S=, U=, Y= and Z= in argv are
// overwritten with zero bytes: they stand in tcpDaemonConfig alone.
int TcpProcessCmdLineArgs(int argc, char** argv);

namespace merl::daemon {

// The program's arguments for the option passes: a copy of argv, made before the values of the
// options S=, U=, Y= and Z= are overwritten with zero bytes in the process's own argument area,
// which every local user can read (/proc/PID/cmdline). There each such option then shows its name
// alone ("-Z"); in the copy the second pass wipes them once it has read them. argv must be the
// process's own, writable vector.
class PrivateArguments {
 public:
  PrivateArguments(int argc, char** argv);
  PrivateArguments(const PrivateArguments&) = delete;
  PrivateArguments& operator=(const PrivateArguments&) = delete;

  int argc() const { return static_cast<int>(texts_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;  // into texts_, and a null pointer
};

}  // namespace merl::daemon
