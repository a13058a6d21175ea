#pragma once
// Host commands that a host server job runs for its client: the requests {2,2} (a command) and
// {2,3} (a command with a second text), in the job that serves them. Numbers are big-endian;
// texts are in the job's CCSID.
//
//   request: u16 2, u16 2 or 3, u32 flags, LL command, LL second text (function 3 only)
//   answer:  the reply record (host_job_requests.h) with code 0; for function 3 a u32 value (the
//            number of messages the command sent) and a u8 indicator (1 when one of them had a
//            severity of 30 or more); then the echo as an LL string (function 3: the command, a
//            NUL and the second text). Then one record per message, and an empty record. The
//            items of a message record follow the request's flags, in this order:
//              0x10000000  LL message id
//              0x80000000  u32 severity
//              LL message text and 6 bytes (the message type and four blanks), when 0x40000000
//                is set or neither 0x80000000 nor 0x20000000 is
//              0x20000000  LL second-level text
//   A command that fails answers code 576 with its echo and its messages (the escape message
//   among them); with a second text it answers code 2 (or the code of its failure) with the
//   echo of the command at 10, and no records. With a second text the command may set the
//   answer's value, indicator and second text, and the code of its failure (CommandAnswer,
//   host_programs.h).
//
// The syntax check {2,4}: u32 options, a byte, the source text as LL string. Each line of the
// text (lines end at LF or CR; blank lines are passed over) is checked as a command of the
// registry, without running it. No errors: code 0 and the text "NO ERRORS" as LL string at 10.
// Errors (a line's first message is its error): code 577 with the first error's text at 10,
// then one record per further error, its text as LL string. Then an empty record.
//
// The command runs in `job`, which it may change (a current library, a library list).

#include <cstdint>
#include <span>
#include <vector>

#include "hostsim/model/host_job.h"
#include "hostsim/requests/job_answer.h"

namespace merl::hostsim {

class HostModel;
class HostPrograms;

inline constexpr std::uint16_t kRcCommandFailed = 2;
// What a host job answers when it cannot take a command (the fault kNoSession).
inline constexpr std::uint16_t kRcNoSession = 32668;

// Whether the request (its whole bytes) is a host-command request.
bool isCommandRequest(std::span<const std::uint8_t> request);

// Runs the command of a host-command request and answers it. Throws MalformedRecord for a
// request that cannot be parsed.
std::vector<AnswerRecord> answerCommandRequest(HostModel& model, Job& job,
                                               const HostPrograms& programs,
                                               std::span<const std::uint8_t> request);

// Whether the request (its whole bytes) is a syntax-check request.
bool isSyntaxCheckRequest(std::span<const std::uint8_t> request);

// Checks the lines of a syntax-check request and answers it. Throws MalformedRecord for a
// request that cannot be parsed.
std::vector<AnswerRecord> answerSyntaxCheck(HostModel& model, Job& job,
                                            const HostPrograms& programs,
                                            std::span<const std::uint8_t> request);

// The records of an answer as the host program leaves them in a user space: each as a u16
// length and its bytes, then the end of the data (a record of the two bytes FF FF and a zero
// length).
std::vector<std::uint8_t> userSpaceRecords(const JobAnswer& records);

}  // namespace merl::hostsim
