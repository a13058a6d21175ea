#pragma once
// A load's wildcard file list: every ordinary file whose name matches the last component of a
// local path with '*' or '?' is loaded on its own, with the list's options.

#include <functional>
#include <string>
#include <vector>

#include "editor/load/load_values.h"

namespace merl::extension {

// The full names of the files of the pattern's directory (its text up to the last '/') whose
// names match its last component (merl::matchesWildcards, case counting), in name order. Directories, names that
// begin with '.' and anything but ordinary files are skipped; empty when the directory cannot be
// read.
std::vector<std::string> wildcardEntries(const std::string& pattern);

// The options a file list hands on to each load: " /V", " /ST x", " /P x", " /N x", " /LB x",
// " /NFL ", each only when given.
std::string fileListOptions(const LoadValues& values);

// Runs `load` with "L " + each entry (in double quotes when it holds a blank) + the options,
// ignoring its results: 0, or -6 when no file matches.
int loadFileList(const LoadValues& values, const std::function<void(const std::string&)>& load);

}  // namespace merl::extension
