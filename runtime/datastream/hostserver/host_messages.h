#pragma once
// The host messages that close a command or program call: a U2 message count at 22 of the reply
// record and, from byte 24, one message item per message:
//   +0 U4 item length   +6 7-byte message id   +13 2-byte message type   +15 U2 severity
//   +37 U2 substitution-data length   +39 U2 text length   +41 substitution data, then the text
//
// Each message is converted from the host CCSID to the workstation code page and stored in the
// caller's HostMessageArea while it fits. A message that does not fit, and every one after it, is
// not stored (message 180 is logged for each); the scan goes on regardless, so that every message
// of severity above 0 is written to the error log ("ID text") and makes the result 0x30000008.
// The area's bytes used and count always describe the entries stored. A null area, or one whose
// capacity cannot even hold its header, receives nothing.

#include "runtime/datastream/ds_item.h"
#include "runtime/datastream/hostserver/host_message_area.h"

namespace hostserver {

// At least one host message had a severity above 0.
inline constexpr U4 kHostMessageReturnCode = 0x30000008;

// Decodes the messages of `record` (one whole reply record); returns 0 or kHostMessageReturnCode.
// A count or an item that does not fit the record is the decode error, with nothing written to
// the area.
U4 decodeHostMessages(DsBytes record, HostMessageArea* area, U2 hostCcsid);

}  // namespace hostserver
