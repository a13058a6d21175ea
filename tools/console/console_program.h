#pragma once
// One run of MERLSRV: the scan of the command line, help, the dispatch to the command, and the
// end phase that prints the result line or reports the code (its message on the output, two
// lines in KTXERROR.LOG).

#include <string>
#include <vector>

namespace merl::console {

// Runs the command line (the arguments after the program name); the exit status: 0 after
// success or help, 1 after any error.
int runConsole(const std::vector<std::string>& arguments);

}  // namespace merl::console
