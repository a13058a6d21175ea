#pragma once
// The DDM code points that the simulated host's DDM server reads and writes: commands, their
// parameters, reply messages and reply objects. Written from the host's byte tables, apart from
// the workstation's own encoders.

#include <cstdint>

namespace merl::hostsim::ddm {

// DSS types (the low two bits of the format byte) and the format bits.
inline constexpr std::uint8_t kDssRequest = 1;
inline constexpr std::uint8_t kDssReply = 2;
inline constexpr std::uint8_t kDssObject = 3;
inline constexpr std::uint8_t kDssTypeMask = 0x03;
inline constexpr std::uint8_t kDssChained = 0x40;
inline constexpr std::uint8_t kDssSameCorrelator = 0x10;
inline constexpr std::uint8_t kDssMagic = 0xD0;

// Commands.
inline constexpr std::uint16_t kExcsat = 0x1041;
inline constexpr std::uint16_t kCommit = 0x105A;
inline constexpr std::uint16_t kRollback = 0x105B;
inline constexpr std::uint16_t kStartCommitmentControl = 0x105C;
inline constexpr std::uint16_t kAccsec = 0x106D;
inline constexpr std::uint16_t kSecchk = 0x106E;
inline constexpr std::uint16_t kCloseFile = 0xD004;
inline constexpr std::uint16_t kSubmitRemoteCommand = 0xD006;
inline constexpr std::uint16_t kDeleteRecord = 0xD007;
inline constexpr std::uint16_t kForceEndOfData = 0xD00B;
inline constexpr std::uint16_t kGet = 0xD00C;
inline constexpr std::uint16_t kGetByRecordNumber = 0xD00D;
inline constexpr std::uint16_t kGetByKey = 0xD00E;
inline constexpr std::uint16_t kOpenFile = 0xD011;
inline constexpr std::uint16_t kPut = 0xD012;
inline constexpr std::uint16_t kRelease = 0xD016;
inline constexpr std::uint16_t kUpdate = 0xD019;
inline constexpr std::uint16_t kPutDirect = 0xD01C;

// Parameters.
inline constexpr std::uint16_t kDeclaredName = 0x1136;
inline constexpr std::uint16_t kSeverityCode = 0x1149;
inline constexpr std::uint16_t kReleaseLevel = 0x115A;
inline constexpr std::uint16_t kExternalName = 0x115E;
inline constexpr std::uint16_t kUserId = 0x11A0;
inline constexpr std::uint16_t kPassword = 0x11A1;
inline constexpr std::uint16_t kSecurityMechanism = 0x11A2;
inline constexpr std::uint16_t kSecurityCheckCode = 0x11A4;
inline constexpr std::uint16_t kReleaseConversation = 0x11B5;
inline constexpr std::uint16_t kCommitmentOption = 0x11BA;
inline constexpr std::uint16_t kManagerLevels = 0x1404;
inline constexpr std::uint16_t kSecurityManager = 0x1440;
inline constexpr std::uint16_t kLockLevel = 0x1472;
inline constexpr std::uint16_t kUnitOfWorkDisposition = 0x2115;
inline constexpr std::uint16_t kCommandText = 0xD103;
inline constexpr std::uint16_t kControlBytes = 0xD105;
inline constexpr std::uint16_t kOptions = 0xD119;
inline constexpr std::uint16_t kUfcb = 0xD11F;
inline constexpr std::uint16_t kCloseOption = 0xD121;
inline constexpr std::uint16_t kMessageId = 0xD112;
inline constexpr std::uint16_t kMessageData = 0xD116;
inline constexpr std::uint16_t kMessageType = 0xD117;
inline constexpr std::uint16_t kIoFeedback = 0xD402;
inline constexpr std::uint16_t kOpenFeedback = 0xD404;
inline constexpr std::uint16_t kRecords = 0xD405;

// Reply objects.
inline constexpr std::uint16_t kSecurityCheckReply = 0x1219;
inline constexpr std::uint16_t kExcsatReply = 0x1443;
inline constexpr std::uint16_t kAccsecReply = 0x14AC;

// Reply messages.
inline constexpr std::uint16_t kDuplicateKey = 0x1209;
inline constexpr std::uint16_t kEndOfFile = 0x120B;
inline constexpr std::uint16_t kFileIsFull = 0x120C;
inline constexpr std::uint16_t kFileNotFound = 0x120E;
inline constexpr std::uint16_t kFileNotOpened = 0x1211;
inline constexpr std::uint16_t kRecordLengthMismatch = 0x1215;
inline constexpr std::uint16_t kNotAuthorized = 0x121C;
inline constexpr std::uint16_t kDeclareConflict = 0x1220;
inline constexpr std::uint16_t kInvalidAccessMethod = 0x1231;
inline constexpr std::uint16_t kExistingCondition = 0x123A;
inline constexpr std::uint16_t kInvalidRequest = 0x123C;
inline constexpr std::uint16_t kInvalidKeyValue = 0x1240;
inline constexpr std::uint16_t kConversationalProtocolError = 0x1245;
inline constexpr std::uint16_t kRecordInUse = 0x124A;
inline constexpr std::uint16_t kCompleted = 0x124B;
inline constexpr std::uint16_t kSyntaxError = 0x124C;
inline constexpr std::uint16_t kNoUpdateIntent = 0x124E;
inline constexpr std::uint16_t kCommandNotSupported = 0x1250;
inline constexpr std::uint16_t kParameterValueNotSupported = 0x1252;
inline constexpr std::uint16_t kCommandCheck = 0x1254;
inline constexpr std::uint16_t kRecordInactive = 0x1259;
inline constexpr std::uint16_t kAccessIntentNotValid = 0x1266;
inline constexpr std::uint16_t kRecordNotAvailable = 0x126F;
inline constexpr std::uint16_t kEndOfUnitOfWork = 0x220C;
inline constexpr std::uint16_t kHostMessage = 0xD201;

// Severity codes.
inline constexpr std::uint16_t kSeverityNone = 0;
inline constexpr std::uint16_t kSeverityWarning = 4;
inline constexpr std::uint16_t kSeverityError = 8;

// Security: the one mechanism (user id and password), the manager level, the check codes.
inline constexpr std::uint16_t kMechanismUserPassword = 3;
inline constexpr std::uint16_t kSecurityManagerLevel = 5;
inline constexpr std::uint8_t kCheckAccepted = 0x00;
inline constexpr std::uint8_t kCheckPasswordExpired = 0x0E;
inline constexpr std::uint8_t kCheckPasswordWrong = 0x0F;
inline constexpr std::uint8_t kCheckUserUnknown = 0x13;

// Lock levels of commitment control (*CHG, *CS, *ALL, *NONE).
inline constexpr std::uint16_t kLockLevelFirst = 0x2441;
inline constexpr std::uint16_t kLockLevelLast = 0x2444;
// The unit-of-work disposition that answers a commit and a rollback.
inline constexpr std::uint8_t kCommitted = 1;
inline constexpr std::uint8_t kRolledBack = 2;

// Character parameters travel in this CCSID.
inline constexpr std::uint32_t kDataStreamCcsid = 500;

}  // namespace merl::hostsim::ddm
