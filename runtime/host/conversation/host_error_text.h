#pragma once
// The text that tells the user why a TCP/IP conversation with a host system failed, from the
// resource library GWQCLOG9: one text per conversation code (1050, 1051, 1052, 1054, 1060, 1061,
// 1064, 1065, 2001) and one for any other code. Its new-lines are removed and every "%s" is
// replaced by the system name. Empty when the library or its text cannot be found. Never throws
// for a missing text; thread-safe.

#include <string>

namespace wvcc {

std::string hostErrorText(int code, const std::string& systemName);

}  // namespace wvcc
