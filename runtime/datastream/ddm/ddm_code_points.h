#pragma once
// Code points of the DDM parameters and objects that the library builds or reads by name. The
// complete vocabulary of received code points is the object factory's table
// (ddm_object_factory.cpp); the commands are DdmCommandCode (ddm_command.h).

#include "runtime/host/api/wvcc_types.h"

namespace DdmCodePoint {

// Parameters.
inline constexpr U2 kDeclaredName = 0x1136;
inline constexpr U2 kServerClassName = 0x1147;
inline constexpr U2 kSeverityCode = 0x1149;   // 8 and above: the request failed
inline constexpr U2 kErrorCode114A = 0x114A;  // a one-byte error code, logged (message 130)
inline constexpr U2 kErrorCode113F = 0x113F;  // a one-byte error code, logged (message 131)
inline constexpr U2 kReleaseLevel = 0x115A;   // of the server; or the workstation's release
inline constexpr U2 kExternalName = 0x115E;   // of the server job; or the workstation's name
inline constexpr U2 kUserId = 0x11A0;
inline constexpr U2 kPassword = 0x11A1;
inline constexpr U2 kSecurityMechanism = 0x11A2;  // 3: user id and password
inline constexpr U2 kSecurityCheckCode = 0x11A4;
inline constexpr U2 kCommitFlag = 0x11B5;
inline constexpr U2 kCommitmentControlFlag = 0x11BA;
inline constexpr U2 kManagerLevels = 0x1404;  // pairs of manager code point and level
inline constexpr U2 kLockLevel = 0x1472;
inline constexpr U2 kCommitResult = 0x2115;
inline constexpr U2 kRemoteCommand = 0xD103;
inline constexpr U2 kControlBytes = 0xD105;
inline constexpr U2 kHostMessageId = 0xD112;
inline constexpr U2 kHostMessageData = 0xD116;
inline constexpr U2 kHostMessageType = 0xD117;
inline constexpr U2 kRecordOptions = 0xD119;
inline constexpr U2 kUfcb = 0xD11F;
inline constexpr U2 kCloseOption = 0xD121;
inline constexpr U2 kIoFeedback = 0xD402;
inline constexpr U2 kOpenFeedback = 0xD404;
inline constexpr U2 kRecords = 0xD405;
// The placeholder of an item whose code point the library does not know.
inline constexpr U2 kUnknown = 0xFFFF;

// Reply objects and reply messages.
inline constexpr U2 kSecurityCheckReply = 0x1219;
inline constexpr U2 kExchangeServerAttributesReply = 0x1443;
inline constexpr U2 kAccessSecurityReply = 0x14AC;
inline constexpr U2 kHostMessageReply = 0xD201;

// Manager code points inside the manager-level list.
inline constexpr U2 kSecurityManager = 0x1440;

}  // namespace DdmCodePoint
