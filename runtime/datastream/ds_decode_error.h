#pragma once
// The one error for malformed received bytes: a record too short for what it announces, a length
// that points past the record, a field that cannot hold what the protocol says.
//
// It is a WvccCommException with error id kDecodeErrorId, so the exported functions report it as
// a failed communication (return code 1). The detail text is written to the error log.

#include <string>

#include "runtime/host/frame/wvcc_exceptions.h"

namespace wvcc {

// The conversation-failure id; mapCommunicationCode turns it into 1.
inline constexpr unsigned long kDecodeErrorId = 5;

// Logs "Malformed data received: <detail>" and throws the decode error.
[[noreturn]] void throwDecodeError(const std::string& detail);

}  // namespace wvcc
