#pragma once
// The TCP/IP side of host commands, program calls and the server CCSID: what the host-command
// exports run for a location that the server protocol table marks as TCP/IP. Each reaches the
// host through the location's pooled, signed-on HostServerConnection (signing on when it is
// first asked for), and runs inside the host-command frame of the exports, so that it never
// throws and returns what the export returns:
//   - 10 when the user cancelled a logon prompt;
//   - the error id of a failed sign-on or connect through mapCommunicationCode: 205 refused,
//     206 attributes or job information, or the conversation code of a failed connect;
//   - 8 for text that cannot be converted to the host CCSID; 3 for anything else (logged).
// The arguments are the export's own; null pointers are refused with 3 (logged).
// Safe to call from several threads: calls for one location take turns one exchange at a time,
// calls for different locations run side by side.

#include <memory>

#include "runtime/datastream/hostserver/host_message_area.h"
#include "runtime/host/api/wvcc_types.h"

class HostServerConnection;

namespace wvcc {

// The location's pooled connection, made and signed on when it is new; the caller shares it for
// as long as it uses it. Throws what the sign-on throws, and IInvalidParameter for a null location.
std::shared_ptr<HostServerConnection> hostServerConnection(const char* location);

// Runs the command text (workstation code page) in the location's host job; the host messages
// go to `messageArea` (may be null). 0, or 0x30000008 when a host message had a severity above
// 0; for a failed send or receive the conversation code through mapConversationCode (1050,
// 1051, 1052 and 1054 stay, any other is 1). A lost connection is not re-established.
int runHostCommandTcp(const char* location, const char* command, HostMessageArea* messageArea);

// Calls the program, written "LIBRARY/PROGRAM" or "PROGRAM" (in the job's library list), with
// the parameters that `parameterList` describes in `data` (parameter_descriptor_list.h). The
// host's output parameters replace the list and the data; its messages go to `messageArea` (may
// be null). Results as for a command. The list's limits are the caller's to check first
// (RocConnection::checkParameterList, which WVCC_Run_Server_Pgm applies before it chooses the
// transport); a parameter outside the data is refused with 3 (logged). A connection found lost
// when sending or receiving is re-established, at most three times per call.
int callProgramTcp(const char* program, const char* location, U2* parameterList, void* data,
                   HostMessageArea* messageArea);

// Stores the CCSID of the location's host job through `ccsid`; 0.
int serverCcsidTcp(const char* location, U2* ccsid);

}  // namespace wvcc
