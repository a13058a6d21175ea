#pragma once
// The request library's internal error report: one line in the run-time library's error log for
// a failure the caller only sees as a return code.

#include <string>

namespace merl::request {

// Writes message 2125 of the resource library KTXCCRES with every "%1" replaced by `text` (a
// fixed text naming the function and the step), or `text` alone when the message is missing or
// empty. Never fails.
void adeInternalError(const std::string& text);

}  // namespace merl::request
