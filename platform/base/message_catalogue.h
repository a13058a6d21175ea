#pragma once
// Message catalogues: text files of numbered messages with inserts.
//
// A catalogue is a text file of lines "NUMBER TEXT" ('#' starts a comment line; a line that is
// not of that form is skipped); %1 to %9 in a text stand for the inserts. It is looked for
// beside the binary that holds this code, then beside the program, then in the data directory
// beside that binary (share/merl of an install), then in each directory of $MERL_LIBPATH. Catalogues are read once per process and file name, and kept until the
// process ends (texts are still made while it exits). Thread-safe.

#include <optional>
#include <span>
#include <string>

namespace merl {

// Message `number` of the catalogue file with %1 to %9 replaced by inserts[0] to inserts[8] (a
// missing or null insert stands for an empty text); nullopt when the catalogue cannot be found
// or holds no such number.
std::optional<std::string> catalogueMessage(const std::string& fileName, unsigned long number,
                                            std::span<const char* const> inserts);

}  // namespace merl
