#pragma once
// The run-time library's own exceptions. Each carries, as its error id, the number of its
// message in "GWQCWVCC.MSG"; the catch-and-map frame of the exports turns each into a return
// code.

#include "platform/base/i_exception.h"

// A conversation, host-server or DDM connection failed, or received data were malformed.
MERL_DECLARE_EXCEPTION(WvccCommException, IException);
// The host-message handler refused a host message (170).
MERL_DECLARE_EXCEPTION(WvccZr600HandlerException, IException);
// The user cancelled the logon prompt (129).
MERL_DECLARE_EXCEPTION(DdmSmgrLogonCancel, IException);
// An empty server alias and no server entry to fall back on (122).
MERL_DECLARE_EXCEPTION(WvccNoDefaultServer, IException);
// The RST file is missing (186).
MERL_DECLARE_EXCEPTION(WvccRstFileNotFound, IException);
// The host's DDM manager levels are too low (189).
MERL_DECLARE_EXCEPTION(DdmDownlevelHost, IException);
// A code-page conversion is not supported.
MERL_DECLARE_EXCEPTION(DdmUnsupportedCcsid, IException);
// A conversion library or table is missing or failed (200, 202, 188).
MERL_DECLARE_EXCEPTION(DdmTranslationFailure, IException);
// Bad sign in zoned or packed decimal data (102).
MERL_DECLARE_EXCEPTION(DdmInvalidSignZone, IException);
// Unknown code point in received remote-operation data.
MERL_DECLARE_EXCEPTION(RocUnKnownCP, IException);
// Received records do not fit the caller's buffer (184).
MERL_DECLARE_EXCEPTION(WvccInputBufferOverflow, IException);
