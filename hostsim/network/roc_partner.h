#pragma once
// The host's side of the remote-operation protocol: the partner program "GWQCROCW" of an APPC
// conversation, which runs host commands and program calls and tells the job's CCSID. One
// session per conversation, as a state machine over whole records (no sockets, so that the APPC
// port, the tests and the fuzzer run the same code).
//
// Every request and reply is an envelope of length-first headers (numbers big-endian):
//
//   envelope  0: U2 total length  2: U2 0x0001
//   outer     4: U2 length  6: U2 2 (request) or 3 (reply)  8: U2 correlation id
//   inner    10: U2 length 12: U2 4 (request) or 5 (reply) 14: U2 correlation id
//
// A request's inner header holds U2 13, an empty item 0x4002 (40 02 00 00), the U4 function, the
// U2 count of the code-point-first items that follow, and those items:
//   0x0400 exchange attributes   no items
//   0x1301 run command           0x4002 command text
//   0x1403 call program          0x4002 "LIB/PGM" (no library: *LIBL), 0x4008 data,
//                                0x4009 descriptor words (offset, length, usage per parameter)
// where 0x4002/0x4008/0x4009 are U2 code point, U2 value length n, n bytes.
//
// A reply's inner header holds exactly one item: 0x400B (U2 0, U4 job CCSID) for the attributes;
// 0x4000 (U2 0) for a command that ran; 0x4008 with the updated data for a call that ran; for a
// failure 0x4001 (U4 host return code, U2 1) holding 0x400A (U2 message count, then per message:
// id 7, type 2, U2 severity, message file 10, library 10, U2 0, U2 text length m, m bytes text).
// Texts are in the job's CCSID.
//
// The user id and password come with the allocation of the conversation. A refused sign-on is
// not told at once: the conversation is allocated, and every record is answered with the status
// kSecurityNotValid, as a host reports a refused user id or password on the first receive.
// Anything malformed throws MalformedRecord; the caller ends the conversation.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hostsim/host/fault_plan.h"
#include "hostsim/hostserver/host_server_session.h"
#include "hostsim/model/host_job.h"
#include "hostsim/network/appc_frame_io.h"

namespace merl::hostsim {

inline constexpr const char* kRocPartnerName = "GWQCROCW";

namespace roc {
inline constexpr std::uint16_t kExchangeAttributes = 0x0400;
inline constexpr std::uint16_t kRunCommand = 0x1301;
inline constexpr std::uint16_t kCallProgram = 0x1403;
// Host return codes of failed commands and program calls (in the reply's 0x4001 item).
inline constexpr std::uint32_t kCommandFailed = 0x0400;
inline constexpr std::uint32_t kCallFailed = 0x0500;
}  // namespace roc

// What to answer one record with.
struct AppcAnswer {
  std::vector<std::uint8_t> record;  // the reply record, when status is 0
  std::int32_t status = 0;           // non-zero: this APPC code instead of a record
  std::uint32_t sense = 0;
};

class RocPartnerSession {
 public:
  // Checks the user id and password of the allocation (and the failure plan's refusals).
  RocPartnerSession(HostServices& services, std::uint64_t connectionId, const std::string& userId,
                    const std::string& password);

  // `record` is one whole received record. `fault` alters the reply (omitCodePoint,
  // dataLength); the caller applies the rest of it. Throws MalformedRecord.
  AppcAnswer onRecord(std::span<const std::uint8_t> record, const ReplyFault& fault = {});

  // The function of a request record, read without checking the rest of it; nullopt when the
  // record is too short or the function does not fit 16 bits.
  static std::optional<std::uint16_t> functionOf(std::span<const std::uint8_t> record);

  const std::string& user() const { return user_; }
  bool signedOn() const { return signedOn_; }

 private:
  struct Item {
    std::uint16_t codePoint = 0;
    std::span<const std::uint8_t> value;
  };

  std::vector<std::uint8_t> exchangeAttributes(std::uint16_t correlation, const ReplyFault& fault);
  std::vector<std::uint8_t> runCommand(std::uint16_t correlation, const Item& command);
  std::vector<std::uint8_t> callProgram(std::uint16_t correlation, const std::vector<Item>& items,
                                        const ReplyFault& fault);
  std::vector<std::uint8_t> failure(std::uint16_t correlation, std::uint32_t returnCode,
                                    const std::vector<HostMessage>& messages) const;
  void log(const std::string& line) const;

  HostServices& services_;
  std::uint64_t connectionId_;
  std::string user_;
  bool signedOn_ = false;
  Job job_;
  JobRegistration registration_;
};

}  // namespace merl::hostsim
