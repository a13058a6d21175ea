#pragma once
// The parts of the editor's open and get commands that the load and several other commands
// write: a file name as the editor takes it, and the options of a text with sequence numbers.

#include <string>

namespace merl::extension {

// The open options of a text with sequence numbers: the prefix format, today's date as yymmdd,
// and on a double-byte system the shift characters kept.
std::string prefixOptions();

// The editor's text of a file name: in double quotes when `quote` is set and it holds a blank.
std::string quotedName(const std::string& name, bool quote);

}  // namespace merl::extension
