#pragma once
// Starting a program by name without a shell and without waiting for it; the child is reaped
// when it ends. Shared by the libraries and programs that start other programs.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace merl {

// Splits a command line that a user typed or configured into words at blanks and tabs; double
// quotes group blanks into a word and are removed. Never for text from elsewhere: such text is
// one element of the argument vector.
std::vector<std::string> splitCommandLine(const std::string& commandLine);

// Where a started program's standard streams lead; by default it shares this process's.
struct SpawnStreams {
  bool inputFromNull = false;  // standard input /dev/null
  bool errorToOutput = false;  // standard error this process's standard output
  bool outputsToNull = false;  // standard output and error /dev/null: a program that outlives
                               // this one holds no pipe of whoever reads this one's output
  bool ownSession = false;     // a session of its own, without a controlling terminal: the
                               // terminal's Ctrl-C and signals to this process's group miss it
};

// Starts argv[0] with the arguments argv, each element one argument as it is (never split or
// read by a shell), in workingDirectory when one is given, with this process's environment,
// with default signal handling and no blocked signals, and with no descriptor open above
// standard error. A program name
// without '/' is looked for in the running program's own directory first, then along PATH.
// The child is reaped when it ends (by a thread that waits for it), so none is left as a
// zombie. Returns 0 when the program was started, else the errno value of the failure
// (EINVAL for an empty argv).
int spawnDetached(const std::vector<std::string>& argv,
                  const std::optional<std::filesystem::path>& workingDirectory,
                  const SpawnStreams& streams = {});

// As spawnDetached, for a caller that waits for the program to do something before it ends: on
// success *ended receives a descriptor (close-on-exec, not inherited by the child) that polls as
// readable once the program has ended and been reaped; it then holds the program's wait status
// (endStatus), then end of file. The caller closes it. On failure *ended is -1.
int spawnWatched(const std::vector<std::string>& argv,
                 const std::optional<std::filesystem::path>& workingDirectory, int* ended,
                 const SpawnStreams& streams = {});

// The wait status (as waitpid gives it) of the program whose end notice `ended` is, read from it
// once it polls readable; none when it was read already or the notice holds none. Blocks until
// the program has ended.
std::optional<int> endStatus(int ended);

}  // namespace merl
