#pragma once
// Failures that tests ask the simulated host to show, per server and per user. A rule is
// written as one line of key=value words (also the format of DIR/faults, one rule per line):
//
//   server=remote-command user=ALICE refuse=3/13       start-server answers these codes
//   server=remote-command request=0x7001 refuse=1/0    so does the seeds exchange (no seed)
//   server=central drop-after=2 times=1                close when a 3rd record arrives, once
//   server=remote-command request=0x1003 delay-ms=200  answer that request slowly
//   request=0x7001 truncate=10                         send 10 bytes of the reply, then close
//   request=0x1003 shorten=30                          send a 30-byte record (length field 30)
//   server=central request=0x7001 return-code=5        the reply's return code (at 20) is 5
//
// Without server=, user= or request= a rule applies to every server, user or request; a rule
// with user= applies once that user is known on the connection (for refuse=, the user signing
// on). times=N makes the rule fire N times (each drop, refusal or altered reply counts once).
//
// On the APPC port (server=appc) a request is a remote-operation function (0x400 attributes,
// 0x1301 command, 0x1403 program call), refuse= refuses the user id and password of the
// conversation (of either transaction program), and two more words alter its replies:
//   server=appc request=0x400 omit=0x400B              leave that item out of the reply (a
//                                                      status item stands in for it)
//   server=appc request=0x1403 data-length=10          send 10 bytes of program data back,
//                                                      cut or padded with 0xEE
//
// On the DDM server (server=ddm, also the DDM partner on the APPC port) a request is the code
// point of a command; drop-after counts commands, truncate and shorten count the bytes of the
// whole reply chain (shorten keeps each DSS length consistent), and:
//   server=ddm user=ALICE refuse=8/14                  SECCHK answers that severity and code
//   server=ddm request=0x1041 omit=0x115A              leave that code point out of the reply
//                                                      (0x1440: the manager list names no
//                                                      manager)
//   server=ddm request=0x1041 value=0x1440:4           send 4 for that 2-byte value (0x1440:
//                                                      the level after it in the manager list)
//
// A rule with job=NAME applies to the STRMERL host server job of server NAME, or the feedback job
// of alias NAME, on the daemon's port (job_faults.h), and only takes these words:
//   signature-length=274   signature-magic=0xFF43   request-type=3   reply-ack=none
//   silent=connect (nothing after connecting)       silent=request (nothing for the 1st request)
//   handshake=none         handshake-length=N (0: an empty handshake)
//   release=0.0.0.1 or release=5.1.0 (the handshake's release bytes)
//   ack=wrong (on the first request)   chunk=oversized (the first answer)
//   drop-after=N (close after N answer records; a feedback job: after N records sent)
//   delay-ms=N (answer the first request N ms late)
//   first-record=empty (a feedback job's first record)
// times=N counts the jobs that take the rule.
//
// A rule with program=NAME makes calls of the host API NAME report an error through its error
// code parameter (exception CPF9898), and only takes start= and times=:
//   program=QUSCHGUS start=28673                       the change of a user space that writes
//                                                      from position 28,673 (the second upload
//                                                      piece) fails and changes nothing
//   program=QUSRTVUS                                   every read of a user space fails
// Without start= every call of the program fails. QUSCHGUS and QUSRTVUS take such rules, and so
// do the project manager's KTXCCOEN and KTXCCOEX (whose calls fail with CPF9898 as an escape).
//
// A rule with language=F alters the next answer of the language service {0x80,F} of a host job
// (host_job_language.h), on the STRMERL job and behind KTXDSPCH alike, and only takes these
// words and times=:
//   language=2 return-code=481                         the reply's return code
//   language=2 length=257                              the answer's length or count (of the edit
//                                                      word; of the RSST text or message text)
//   language=4 truncate=60                             the reply record cut to 60 bytes
//
// A rule with put-stamp=none makes the final reply of a member put of a host job (on the STRMERL
// job and behind KTXDSPCH alike) carry an empty stamp; it only takes member= (the put's member
// LIB/FILE(NAME) as the host resolved it; none: every member) and times=:
//   put-stamp=none member=MYLIB/QTXTSRC(HELLO) times=1
// Thread safe.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hostsim/hostserver/host_servers.h"
#include "hostsim/jobs/job_faults.h"

namespace merl::hostsim {

struct FaultRule {
  std::string job;  // upper case; not empty: a rule for that STRMERL job only
  StrmerlFaults jobFaults;
  std::string program;  // upper case; not empty: a rule for calls of that host API only
  std::optional<std::uint32_t> start;  // of a program rule: the starting position it fails
  std::optional<ServerKind> server;
  std::string user;  // upper case; empty: every user
  std::optional<std::uint16_t> requestId;

  std::optional<std::pair<std::uint16_t, std::uint16_t>> refuse;  // primary, secondary
  std::optional<unsigned> dropAfter;
  std::optional<std::uint16_t> omitCodePoint;
  std::optional<std::size_t> dataLength;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> value;  // code point, value
  std::chrono::milliseconds delay{0};
  std::optional<std::size_t> truncateTo;
  std::optional<std::size_t> shortenTo;
  std::optional<std::uint16_t> returnCode;
  std::optional<std::uint16_t> language;      // a rule for that language service only
  std::optional<std::uint16_t> answerLength;  // of a language rule
  bool putWithoutStamp = false;               // a put rule: the put's reply carries an empty stamp
  std::string member;                         // upper case; of a put rule: that member's puts only
  int times = -1;                             // -1: unlimited
};

// Throws std::invalid_argument naming the word that is wrong.
FaultRule parseFaultRule(std::string_view text);

// What to do to one reply.
struct ReplyFault {
  std::optional<std::uint16_t> omitCodePoint;  // remote-operation and DDM replies
  std::optional<std::size_t> dataLength;       // remote-operation program data only
  std::optional<std::pair<std::uint16_t, std::uint16_t>> value;  // DDM replies only
  std::chrono::milliseconds delay{0};
  std::optional<std::size_t> truncateTo;
  std::optional<std::size_t> shortenTo;
  std::optional<std::uint16_t> returnCode;  // written over the U16 at 20 of the reply
};

// What to do to the next answer of a language service.
struct LanguageFault {
  std::optional<std::uint16_t> returnCode;
  std::optional<std::uint16_t> length;
  std::optional<std::size_t> truncateTo;
};

class FaultPlan {
 public:
  void add(FaultRule rule);
  void add(std::string_view text) { add(parseFaultRule(text)); }
  void clear();
  // Reads one rule per line ('#' starts a comment). Throws std::invalid_argument with the line.
  void load(const std::filesystem::path& file);

  // The codes with which to refuse a start-server of `user`, if a rule without request= says
  // so; with `requestId`, the codes with which to refuse that request, if a rule for it says so.
  std::optional<std::pair<std::uint16_t, std::uint16_t>> refusal(
      ServerKind server, const std::string& user,
      std::optional<std::uint16_t> requestId = std::nullopt);
  // Whether to close the connection, unanswered, now that a record with `requestId` arrived
  // after `answered` records were answered on it.
  bool drop(ServerKind server, const std::string& user, std::uint16_t requestId, unsigned answered);
  ReplyFault replyFault(ServerKind server, const std::string& user, std::uint16_t requestId);
  // What the STRMERL job of server `job` is to do wrong: every rule for it, each taken once.
  StrmerlFaults jobFaults(const std::string& job);
  // Whether a call of the host API `program` that starts at position `start` is to fail; a rule
  // that says so is taken once.
  bool failsCall(std::string_view program, std::uint32_t start);
  // What the next answer of the language service {0x80,function} is to carry; a rule that says
  // so is taken once.
  std::optional<LanguageFault> languageFault(std::uint16_t function);
  // Whether the reply of a put of `member` (LIB/FILE(NAME)) is to carry an empty stamp; a rule
  // that says so is taken once.
  bool putWithoutStamp(std::string_view member);

 private:
  bool matches(const FaultRule& r, ServerKind server, const std::string& user,
               std::optional<std::uint16_t> requestId) const;
  static void use(FaultRule& r);

  std::mutex mutex_;  // guards rules_
  std::vector<FaultRule> rules_;
};

}  // namespace merl::hostsim
