#pragma once
// Fresh workstation files for the request library's own use: command-window logs and downloaded
// host outfiles, made in the MERLTMPDIR directory (made, mode 0700, when it is missing; MERL_HOME
// when it cannot be read or made).

#include <string>

namespace merl::request {

// Makes a new, empty file named `prefix` and six random characters, readable and writable by the
// user alone, and opens it (close-on-exec): its descriptor with *path its name, or -1 (errno set)
// when no file can be made.
int makeTemporaryFile(const std::string& prefix, std::string* path);

}  // namespace merl::request
