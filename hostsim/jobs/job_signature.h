#pragma once
// How a host job identifies itself to the workstation daemon: the first record on its connection
// is the 275-byte signature, scrambled, and the daemon answers with a 131-byte reply.
//
// Signature, before scrambling:
//   0  FF 42                      2  request type (1 STRMERL server job, 2 feedback job), a number
//   3  nine fields of 16 bytes: MERL user, MERL password, system user (the job's user), job name,
//      job number, system name, serial number, model, release; each at most 15 characters in
//      EBCDIC (CCSID 37), zero-padded
//   147  128 zero bytes
// Scrambled: every byte XORed with the mask of its position (common/signature_scramble.h), then
// each byte from the second on XORed with the one before it as it now stands.
//
// Reply (not scrambled): FF 42, a status (00 accepted, 30 a required value differs, 20 the
// daemon cannot take the connection), 128 zero bytes. A refused or malformed signature may get
// no reply at all, only the close.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hostsim/jobs/host_job_connection.h"
#include "hostsim/jobs/job_faults.h"
#include "hostsim/model/host_job.h"

namespace merl::hostsim {

class HostModel;

inline constexpr std::uint8_t kJobRequestStrmerl = 1;
inline constexpr std::uint8_t kJobRequestFeedback = 2;

struct SignatureFields {
  std::string merlUser;
  std::string merlPassword;
  std::string systemUser;
  std::string jobName;
  std::string jobNumber;
  std::string systemName;
  std::string serialNumber;
  std::string model;
  std::string release;  // "V7R3M0"
};

// The signature of a job of the host: the MERL user and password (upper-cased), the job's user,
// name and number, and the system's identity and release.
SignatureFields jobSignatureFields(const HostModel& model, const Job& job,
                                   const std::string& merlUser, const std::string& merlPassword);

// The signature record before scrambling.
std::vector<std::uint8_t> signatureRecord(const SignatureFields& fields, std::uint8_t requestType);

// Scrambles a record in place.
void scrambleRecord(std::span<std::uint8_t> record);

enum class Identification {
  kAccepted,  // status 00
  kMismatch,  // status 30
  kNotTaken,  // status 20
  kNoReply,   // the connection ended (or the wait did) without a reply
  kBadReply,  // a reply that is not 131 bytes of FF 42, a known status and zeros
};

// Sends the signature on the connection and reads the reply.
Identification identify(HostJobConnection& connection, const SignatureFields& fields,
                        std::uint8_t requestType, const SignatureFaults& faults = {});

// "accepted", "refused: a required value differs (30)", ... for the job's log and end line.
const char* describe(Identification identification);

}  // namespace merl::hostsim
