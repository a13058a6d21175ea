#pragma once
// The request protocol between the request library and a host server job, which the daemon relays
// without parsing: the layout of a request's header and of a reply's first bytes, every (class,
// function) pair the library sends, and the 16-bit return codes of the request API.
//
// A request is a 4-byte header {u16 class, u16 function}, both big-endian, followed by its
// parameters without padding: big-endian numbers, single bytes, LL strings (u16 length n, then n
// bytes of host-CCSID text, no terminator) and LL byte fields. An answer is one record or more;
// the first begins with the 10-byte reply header.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace merl::request {

// ---- Request header ----
inline constexpr std::size_t kRequestClassOffset = 0;
inline constexpr std::size_t kRequestFunctionOffset = 2;
inline constexpr std::size_t kRequestHeaderSize = 4;

// The flags word that a request carries: the caller's flags with the low byte, which holds the
// workstation-side options, cleared.
inline constexpr std::uint32_t kHostFlagsMask = 0xFFFFFF00;
// Workstation-side option: answer busy at once instead of waiting for a server in use.
inline constexpr std::uint32_t kFlagNoWait = 0x01;

// ---- Reply header ----
// Bytes 0-3 and 5-7 are the host program's and are not interpreted.
inline constexpr std::size_t kReplyStatusOffset = 4;
inline constexpr std::size_t kReplyCodeOffset = 8;   // u16 big-endian, meaningful with status done
inline constexpr std::size_t kReplyHeaderSize = 10;  // the request's reply data begin here

inline constexpr std::uint8_t kReplyStatusDone = 0;
inline constexpr std::uint8_t kReplyStatusBusy = 3;  // any other status is a failure

// ---- Request codes ----
struct AdeRequestCode {
  std::uint16_t requestClass;
  std::uint16_t function;
  friend constexpr auto operator<=>(const AdeRequestCode&, const AdeRequestCode&) = default;
};

// Class 1: member and file services.
inline constexpr AdeRequestCode kRequestGetMember{1, 1};       // open a member for reading
inline constexpr AdeRequestCode kRequestGetMemberRange{1, 2};  // the same with two numbers
inline constexpr AdeRequestCode kRequestPutMember{1, 3};       // write a member
inline constexpr AdeRequestCode kRequestGetFileInfo{1, 4};
inline constexpr AdeRequestCode kRequestList{1, 5};
inline constexpr AdeRequestCode kRequestDeleteFile{1, 6};
inline constexpr AdeRequestCode kRequestSetFileInfo{1, 7};
inline constexpr AdeRequestCode kRequestListWithField{1, 8};  // list, second form
inline constexpr AdeRequestCode kRequestLock{1, 9};
inline constexpr AdeRequestCode kRequestGetDateTime{1, 10};
inline constexpr AdeRequestCode kRequestSetDateTime{1, 11};
inline constexpr AdeRequestCode kRequestPartFileList{1, 12};  // lists of "NFSQK", "NFSTKS"
// Class 2: host commands and messages.
inline constexpr AdeRequestCode kRequestExecute{2, 2};  // also the command stream
inline constexpr AdeRequestCode kRequestExecuteAlternate{2, 3};
inline constexpr AdeRequestCode kRequestSyntaxCheck{2, 4};
inline constexpr AdeRequestCode kRequestMessageText{2, 5};
inline constexpr AdeRequestCode kRequestEscSepElements{2, 7};
// Class 5: the project manager's list.
inline constexpr AdeRequestCode kRequestProjectList{5, 1};
// Class 0x80: language services.
inline constexpr AdeRequestCode kRequestFieldList{0x80, 1};
inline constexpr AdeRequestCode kRequestEditWord{0x80, 2};
inline constexpr AdeRequestCode kRequestDatabaseFileList{0x80, 3};
inline constexpr AdeRequestCode kRequestCheckObject{0x80, 4};
inline constexpr AdeRequestCode kRequestMemberInfo{0x80, 5};
inline constexpr AdeRequestCode kRequestLanguageStream{0x80, 6};  // data written, answer at close
inline constexpr AdeRequestCode kRequestCheckCcsid{0x80, 7};
inline constexpr AdeRequestCode kRequestDeviceFileInfo{0x80, 8};
inline constexpr AdeRequestCode kRequestRecordStructure{0x80, 10};

// Every pair the library sends, sorted; no other pair is sent.
inline constexpr std::array kAdeRequestCodes{
    kRequestGetMember,
    kRequestGetMemberRange,
    kRequestPutMember,
    kRequestGetFileInfo,
    kRequestList,
    kRequestDeleteFile,
    kRequestSetFileInfo,
    kRequestListWithField,
    kRequestLock,
    kRequestGetDateTime,
    kRequestSetDateTime,
    kRequestPartFileList,
    kRequestExecute,
    kRequestExecuteAlternate,
    kRequestSyntaxCheck,
    kRequestMessageText,
    kRequestEscSepElements,
    kRequestProjectList,
    kRequestFieldList,
    kRequestEditWord,
    kRequestDatabaseFileList,
    kRequestCheckObject,
    kRequestMemberInfo,
    kRequestLanguageStream,
    kRequestCheckCcsid,
    kRequestDeviceFileInfo,
    kRequestRecordStructure,
};
static_assert(std::is_sorted(kAdeRequestCodes.begin(), kAdeRequestCodes.end()) &&
              std::adjacent_find(kAdeRequestCodes.begin(), kAdeRequestCodes.end()) ==
                  kAdeRequestCodes.end());

constexpr bool isAdeRequestCode(AdeRequestCode code) {
  return std::binary_search(kAdeRequestCodes.begin(), kAdeRequestCodes.end(), code);
}

// ---- Return codes ----
// Of the exported Ade and VDE functions; any code not named here that a host answer carries is
// passed through unchanged.
enum AdeReturnCode : std::uint16_t {
  kAdeOk = 0,
  kAdeStreamReadFailed = 1,  // a stream-mode read whose channel read failed or brought nothing
  kAdeNotAvailable = 7,      // the operation is not available for this server or stream
  kAdeNoMemory = 13,
  kAdeBusy = 20,       // the host answered busy (classic path), or the server is in use
  kAdeNotActive = 21,  // the server is configured but not active
  kAdeWrongStream = 129,
  kAdeBufferTooSmall = 130,   // the caller's buffer is too small for the file information
  kAdeRequestTooLong = 132,   // more request data than a daemon-served server takes
  kAdeTransportFailed = 133,  // the channel or the daemon transport failed, or a bad reply
  kAdeUnknownStream = 134,
  kAdeUnknownOpcode = 135,
  kAdeLocalOpenFailed = 258,   // a workstation file of a transfer cannot be opened or made
  kAdeLocalWriteFailed = 259,  // a workstation file cannot be written, or read to its end
  kAdeEndOfData = 260,
  kAdeRecordTooLong = 320,  // a record or line of a put stream longer than 4,096 bytes
  kAdeCacheEmpty = 295,
  kAdeListOpened = 302,  // a list open's host answer that still opens the stream
  kAdeSkipRecord = 309,  // internal: a list record the type filter skipped; never returned
  kAdeTranslationFailed = 328,
  kAdeAliasNotSetUp = 333,  // the daemon did not set a daemon-served alias up
  kAdeRecordCut = 388,
  kAdeBadStamp = 389,  // a member stamp longer than its 14 bytes, or not within the answer
  kAdeDatabaseListOpened = 473,  // a database-file list open's answer that still opens it
  kAdeShadowFileFailed = 707,
  kAdeNotDaemonServed = 721,
  kAdeNotConfigured = 32751,   // the server is neither active nor configured
  kAdeHostBusy = 32753,        // the host answered busy (daemon path)
  kAdeConnectionLost = 32756,  // the channel failed: its server end (the daemon) has gone
  kAdeNoData = 32759,          // internal: a channel read brought nothing; a read makes it 260
  kAdeSessionFailed = 0xFED4,  // -300: the server's session could not be acquired
};
static_assert(static_cast<std::int16_t>(kAdeSessionFailed) == -300);

}  // namespace merl::request
