#pragma once
// One connection's conversation with a host server (sign-on, central or remote command), as a
// state machine over whole records: onRecord takes one received record and says what to answer.
// It checks the header and every length and field strictly; anything malformed throws
// MalformedRecord, and the caller closes this connection only. Sockets stay outside, so that
// the same code runs under the server loop, the tests and the fuzzer.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/hostserver/host_servers.h"
#include "hostsim/hostserver/password_substitute.h"
#include "hostsim/model/host_job.h"
#include "hostsim/model/host_model.h"

namespace merl::hostsim {

class HostModel;
class HostPrograms;
class FaultPlan;
class SimLog;
class RecordReader;

// What the servers share: the host, its programs, the failures asked for and the log.
struct HostServices {
  HostModel& model;
  HostPrograms& programs;
  FaultPlan& faults;
  SimLog& log;
};

// The profile of a user whom an APPC allocation signs on: the password matches (without regard
// to case, as the host compares them), it has not expired, and no refuse= rule of the APPC port
// says otherwise. nullopt: refused.
std::optional<UserProfile> allocationSignOn(HostServices& services, const std::string& user,
                                            std::string_view password);

// Request ids of the host servers.
namespace request {
inline constexpr std::uint16_t kExchangeSeeds = 0x7001;
inline constexpr std::uint16_t kStartServer = 0x7002;
inline constexpr std::uint16_t kSignonAttributes = 0x7003;
inline constexpr std::uint16_t kChangePassword = 0x7005;
inline constexpr std::uint16_t kSignonEnd = 0x7006;
inline constexpr std::uint16_t kCentralAttributes = 0x1301;
inline constexpr std::uint16_t kConversionTable = 0x1201;
inline constexpr std::uint16_t kCentralEnd = 0x1400;
inline constexpr std::uint16_t kCommandAttributes = 0x1001;
inline constexpr std::uint16_t kRunCommand = 0x1002;
inline constexpr std::uint16_t kCallProgram = 0x1003;
inline constexpr std::uint16_t kCommandEnd = 0x1004;
}  // namespace request

// Reply ids.
namespace reply {
inline constexpr std::uint16_t kExchangeSeeds = 0xF001;
inline constexpr std::uint16_t kStartServer = 0xF002;
inline constexpr std::uint16_t kSignonAttributes = 0xF003;
inline constexpr std::uint16_t kChangePassword = 0xF005;
inline constexpr std::uint16_t kCentralAttributes = 0x9301;
inline constexpr std::uint16_t kConversionTable = 0x9201;
inline constexpr std::uint16_t kCommandAttributes = 0x8001;
inline constexpr std::uint16_t kMessages = 0x8002;  // a command's reply, or a failed call's
inline constexpr std::uint16_t kCallProgram = 0x8003;
}  // namespace reply

// Codes of start-server and change-password replies (primary, secondary).
namespace signon {
inline constexpr std::uint16_t kUnknownUserPrimary = 2;
inline constexpr std::uint16_t kPasswordPrimary = 3;
inline constexpr std::uint16_t kPasswordIncorrect = 11;
inline constexpr std::uint16_t kPasswordExpired = 13;
inline constexpr std::uint16_t kNewPasswordNotValid = 21;
inline constexpr std::uint16_t kNewPasswordSameAsOld = 22;
inline constexpr std::uint16_t kSequencePrimary = 4;  // start-server without seeds, or twice
}  // namespace signon

// The largest record a host server accepts.
inline constexpr std::size_t kMaxRequestLength = 0x10000;

struct SessionResult {
  std::vector<std::uint8_t> reply;  // empty: nothing to send
  bool close = false;               // end the connection after sending the reply
};

class HostServerSession {
 public:
  HostServerSession(HostServices& services, ServerKind kind, std::uint64_t connectionId);

  // `record` is one whole record, its 4-byte length included. Throws MalformedRecord.
  SessionResult onRecord(std::span<const std::uint8_t> record);

  // The user signed on, or trying to: empty before the start-server request.
  const std::string& user() const { return user_; }
  bool signedOn() const { return signedOn_; }

 private:
  struct Header {
    std::uint32_t correlation;
    std::uint16_t requestId;
  };

  SessionResult exchangeSeeds(const Header& h, RecordReader& body);
  SessionResult startServer(const Header& h, RecordReader& body);
  std::pair<std::uint16_t, std::uint16_t> checkSignon(std::span<const std::uint8_t> userId,
                                                      std::span<const std::uint8_t> substitute);
  SessionResult signonAttributes(const Header& h, RecordReader& body);
  SessionResult changePassword(const Header& h, RecordReader& body);
  SessionResult centralAttributes(const Header& h, RecordReader& body);
  SessionResult conversionTable(const Header& h, RecordReader& body);
  SessionResult commandAttributes(const Header& h, RecordReader& body);
  SessionResult runCommand(const Header& h, RecordReader& body);
  SessionResult callProgram(const Header& h, RecordReader& body);
  std::vector<std::uint8_t> messagesReply(const Header& h, std::uint16_t returnCode,
                                          const std::vector<HostMessage>& messages) const;
  void log(const std::string& line) const;

  HostServices& services_;
  ServerKind kind_;
  std::uint16_t serverId_;
  std::uint64_t connectionId_;
  std::optional<Block8> clientSeed_;
  Block8 serverSeed_{};
  std::string user_;
  bool signedOn_ = false;
  Job job_;
  JobRegistration registration_;
};

}  // namespace merl::hostsim
