#pragma once
// The handshake with which a STRMERL host server job describes its server, right after its
// signature was accepted, and the debugger block made from it.
//
// The DebuggerBlock: a named file mapping of 256 bytes, "<server name>DEWD", that tells a debugger
// on the workstation which host job serves the server: the qualified job name in ASCII at 0 (26
// bytes, blanks kept), zeros to 32, the client's name (ipGetConvName) zero-terminated at 32.
// It is made only when the job name is not empty, and kept by the record until the connection
// ends.

#include "daemon/host_server/host_server_record.h"
#include "daemon/tcp/ip_conv.h"

inline constexpr std::size_t kDebuggerBlockSize = 256;
inline constexpr std::size_t kDebuggerClientName = 32;

// Receives one handshake record on the connection and decodes it into `record`, which the caller
// has cleared (its beep flag may be set). 1 when it was received, decoded and accepted; 0 after
// a failed receive (error type 23), an empty record or an unsupported release (type 24), each
// shown and traced, or for a null record. A debugger block that cannot be made is traced and
// does not fail the handshake.
int SrvInitialHandshake(IpConv* conv, HostServerRecord* record);

namespace merl::daemon {

// Decodes a received handshake of `length` bytes (1 to 256; the buffer's bytes beyond it are
// zero) into the record and traces what it found: its length, the host CCSID, the workstation's
// code page and the double-byte flag, the interactive flag, the release, the four texts, the PTF
// stamps, and the qualified job name into `jobName` (26 characters in ASCII, blanks kept).
void decodeHandshake(const unsigned char (&handshake)[kHandshakeMax], int length,
                     HostServerRecord& record, char (&jobName)[kJobNameLength + 1]);

}  // namespace merl::daemon
