#pragma once
// The edge of a program: what its main function runs its work through, so that a failure that
// nothing inside caught still ends the program the way every other failure does.

#include <functional>

namespace merl {

// Runs `body` and gives its status. An exception that leaves it (one of the system's own, a
// standard one, or any other) is written to standard error as one line "<program>: <text>" and
// gives 1, instead of aborting the process.
int runAtProgramEdge(const char* program, const std::function<int()>& body);

}  // namespace merl
