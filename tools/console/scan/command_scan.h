#pragma once
// The scan of MERLSRV's command line: MERLSRV [switch] command [argument ...] [( option ...].

#include <string>
#include <string_view>
#include <vector>

#include "tools/console/console_state.h"

namespace merl::console {

// Scans the arguments (the program name not included) into the state, word by word, until none
// is left or there are too many words.
void scanCommandLine(const std::vector<std::string>& arguments, ConsoleState& state);

// Whether the word is a switch: it begins with "-" or "/", but a word that begins with "/" and
// holds a second "/" is a path.
bool isSwitch(std::string_view word);

// One option word: FILE=name, LOG, REPLACE or a keyword, with or without a leading "(".
void parseOptionWord(std::string_view word, ConsoleState& state);

}  // namespace merl::console
