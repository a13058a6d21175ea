#pragma once
// The options of the load command (L and X): the sixteen options in the order they are
// registered with the command-line parser, and the parse of the command's text into the load's
// options and its file argument.

#include <string>

#include "editor/load/load_values.h"

namespace merl::extension {

// What the command's text gave.
struct LoadCommand {
  LoadOptions options;
  // The first word that is not an option, quotes removed; kNoNameText when there is none or it
  // is empty.
  std::string argument;
  // The text asked for help (/H, /?, /HELP, ? or "?").
  bool helpRequested = false;
};

// Parses the text of the command without its letter.
LoadCommand parseLoadCommand(const std::string& text);

// The help text of KTXUTLRC the load shows: 221 for BROWSE, else 222 for EVENT or FOCUS, else
// 220.
unsigned long loadHelpTextId(const LoadOptions& options);

}  // namespace merl::extension
