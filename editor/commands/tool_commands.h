#pragma once
// The commands that start workstation tools and other programs: the designer (&), the debugger
// (0, 4), the build tool (2, 3, 5-8), the communication daemon (J), any program (_), the help
// viewer (}) and a web page (>). Programs start in the installation's SYSTEM directory
// (UtilStartProcess) without being waited for.

#include <string>
#include <vector>

#include "editor/editor_calls.h"

namespace merl::extension {

struct DocumentInfo;

// The arguments of the build tool for command 2, 3, 5, 6, 7 or 8 on the document; the document's
// name is one argument, whatever it holds.
std::vector<std::string> buildToolArguments(const DocumentInfo& info, char command);
// The arguments of the debugger (their text, joined by blanks, at most 259 characters) for
// command 0 (prompt N) or 4 (prompt Y) on the document; a local Java file takes the first host
// alias of `aliases` (the request library's list, "LOCAL" first).
std::vector<std::string> debuggerArguments(const DocumentInfo& info, char command,
                                           const std::vector<std::string>& aliases);

// Command &: the current document (with a record) is quit, and the designer started with its
// display name as one argument. 0.
int startDdsDesigner(EditorHandle editor);
// Commands 0 and 4 on the current document's record: 1 when the debugger could not be started,
// else 0 (also without a record).
int startDebugger(EditorHandle editor, const char* text);
// Commands 2, 3, 5, 6, 7 and 8 on the current document's record: 1 when the build tool could
// not be started, else 0 (also without a record).
int startBuildTool(EditorHandle editor, const char* text);
// Command J: the communication daemon, by name; whether it started is not looked at. 0.
int startCommDaemon();
// Command _: the text after the letter is a command line; a number alone names the program by
// its plain decimal text. Start failures are not looked at. 0.
int startProgram(const char* text);
// Command }: the help viewer with the text after the letter. 0.
int startHelpViewer(const char* text);
// Command >: the product's first page without a text; a text that reads as an address or a
// path as it stands; any other text as a file of the installation directory. 0.
int showWebPage(const char* text);

}  // namespace merl::extension
