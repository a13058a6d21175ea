#include "hostsim/jobs/job_signature.h"

#include <algorithm>

#include "common/signature_scramble.h"
#include "hostsim/base/host_text.h"
#include "hostsim/model/host_model.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

constexpr std::size_t kSignatureLength = 275;
constexpr std::size_t kReplyLength = 131;
constexpr std::size_t kFieldsAt = 3;
constexpr std::size_t kFieldSize = 16;
constexpr std::size_t kFieldTextMax = 15;
constexpr std::uint16_t kMagic = 0xFF42;
constexpr std::uint32_t kEbcdicCcsid = 37;

}  // namespace

std::vector<std::uint8_t> signatureRecord(const SignatureFields& fields, std::uint8_t requestType) {
  std::vector<std::uint8_t> record(kSignatureLength, 0);
  putU16BE(record.data(), kMagic);
  record[2] = requestType;
  std::size_t at = kFieldsAt;
  for (const std::string* text : {&fields.merlUser, &fields.merlPassword, &fields.systemUser,
                                  &fields.jobName, &fields.jobNumber, &fields.systemName,
                                  &fields.serialNumber, &fields.model, &fields.release}) {
    const auto bytes = fromUtf8(std::string_view(*text).substr(0, kFieldTextMax), kEbcdicCcsid);
    std::copy_n(bytes.begin(), std::min(bytes.size(), kFieldTextMax),
                record.begin() + static_cast<long>(at));
    at += kFieldSize;
  }
  return record;
}

void scrambleRecord(std::span<std::uint8_t> record) {
  for (std::size_t i = 0; i < record.size(); ++i) record[i] ^= daemon::scrambleMask(i);
  for (std::size_t i = 1; i < record.size(); ++i) record[i] ^= record[i - 1];
}

Identification identify(HostJobConnection& connection, const SignatureFields& fields,
                        std::uint8_t requestType, const SignatureFaults& faults) {
  if (faults.silent) {
    connection.waitForClose();
    return Identification::kNoReply;
  }
  auto record = signatureRecord(fields, faults.requestType.value_or(requestType));
  if (faults.magic) putU16BE(record.data(), *faults.magic);
  scrambleRecord(record);
  if (faults.length) record.resize(*faults.length, 0);
  if (!connection.sendRecord(record)) return Identification::kNoReply;

  if (faults.withholdReplyAck) connection.injectFault(LinkFault::kWithholdAck);
  std::vector<std::uint8_t> reply;
  if (!connection.receiveRecord(reply))
    return connection.malformed() ? Identification::kBadReply : Identification::kNoReply;
  if (reply.size() != kReplyLength || getU16BE(reply.data()) != kMagic ||
      std::any_of(reply.begin() + 3, reply.end(), [](std::uint8_t b) { return b != 0; }))
    return Identification::kBadReply;
  switch (reply[2]) {
    case 0x00:
      return Identification::kAccepted;
    case 0x30:
      return Identification::kMismatch;
    case 0x20:
      return Identification::kNotTaken;
    default:
      return Identification::kBadReply;
  }
}

const char* describe(Identification identification) {
  switch (identification) {
    case Identification::kAccepted:
      return "accepted";
    case Identification::kMismatch:
      return "refused: a required value differs (30)";
    case Identification::kNotTaken:
      return "refused: the daemon cannot take the connection (20)";
    case Identification::kNoReply:
      return "no reply: the connection ended";
    case Identification::kBadReply:
      return "malformed reply";
  }
  return "?";
}

SignatureFields jobSignatureFields(const HostModel& model, const Job& job,
                                   const std::string& merlUser, const std::string& merlPassword) {
  const SystemIdentity system = model.identity();
  return {upperCase(merlUser),
          upperCase(merlPassword),
          job.user,
          job.name,
          job.numberText(),
          system.name,
          system.serialNumber,
          system.model,
          model.releaseText()};
}

}  // namespace merl::hostsim
