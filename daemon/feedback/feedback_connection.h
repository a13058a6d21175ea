#pragma once
// The thread of a feedback job's connection (request type 2). The host job sends a first record
// (its CCSID, u16 big-endian and not converted; a notify character; the server alias up to a zero
// byte), then text records in its CCSID, then an empty record. Each text record, converted and
// stripped of white space, becomes by its first character a line of a list file, a message shown
// at once, a local command, or the command run after all others; at the end the list is shown,
// a notification may be started through the launcher, and the after command runs.
//
// Every text is cut to its field (alias 31, message 492, record and local text 2,048 characters).
// The programs the stream starts get argument vectors in which each host text is one element;
// only the local command, a command line the host job gives as text, is split into words.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "daemon/feedback/command_runner.h"
#include "daemon/tcp/connection_args.h"
#include "daemon/tcp/ip_conv.h"

inline constexpr std::size_t kFeedbackRecordMax = 2048;  // bytes of a record, received or converted
inline constexpr std::size_t kFeedbackAliasMax = 31;
inline constexpr std::size_t kFeedbackMessageMax = 492;
inline constexpr std::size_t kFeedbackTextMax = 2048;

// The kind of the last data record.
inline constexpr std::int32_t kAckKindOther = 0;
inline constexpr std::int32_t kAckKindList = 1;     // '*'
inline constexpr std::int32_t kAckKindMessage = 2;  // '>' or ')'
inline constexpr std::int32_t kAckKindAngle = 3;    // '<' not starting "<LOCAL>"

struct ListFileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The work area of one feedback connection, owned by its thread.
struct ACKINFO {
  std::unique_ptr<std::FILE, ListFileClose> listFile;  // opened at the first data record
  std::int32_t notify = 0;        // 1: the first record's notify character was 'Y'
  std::int32_t localCommand = 0;  // 1 once a "<LOCAL>" record came; never cleared
  std::int32_t errorSeen = 0;     // 1 once a '>' record came
  std::int32_t lastKind = kAckKindOther;
  std::uint16_t hostCcsid = 0;
  std::string alias;         // at most 31 characters
  AckCommand afterCommand;   // built by the last '%' record
  std::string listFileName;  // made in MERLTMPDIR; the daemon never deletes the file
  std::string record;        // the converted data record being handled, at most 2,048 bytes
  std::string text;          // the texts of the "<LOCAL>" records joined, as the list file shows
  std::string notification;  // the text of the first message record, when notify is on
  // Starts each command of the stream: AckRunCommand, or a stand-in that only records them.
  std::function<int(const AckCommand&, int announce)> run = AckRunCommand;
};

// Takes over the argument record; handles the feedback stream and ends the connection.
void TcpACKServer(std::unique_ptr<TcpConnectionArgs> args);

// Reads and handles the whole feedback stream: 1 when it ended with the empty record, 0 when a
// record could not be received, the first record was empty or no converter could be made (then
// none of the end actions is done).
int AckMain(IpConv* conv, ACKINFO* info);

// Handles the converted data record in info->record (its first `length` bytes): stripped of white
// space and stored back, then acted on by its first character. Always 1.
int AckProcessRecordData(ACKINFO* info, int length);

// Handles one converted data record of the stream: AckProcessRecordData, then a "<LOCAL>"
// record's own command (its text after the marker, leading blanks skipped) runs once, or a
// message record's text is kept for the notification when notify is on and none was kept before.
void AckHandleRecord(ACKINFO* info, std::string record);

// The end actions of a stream that ended with its empty record, in order: the list command (when
// the list file is open; it is closed first), the notification (when no "<LOCAL>" record came
// and a text was kept) and the after command.
void AckEndActions(ACKINFO* info);
