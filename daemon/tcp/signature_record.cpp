#include "daemon/tcp/signature_record.h"

#include <cstring>
#include <string>

#include "daemon/diagnostics/trace.h"
#include "daemon/process/daemon_config.h"
#include "daemon/text/host_text.h"

namespace {

constexpr char kFunction[] = "TcpCvtSigInfo";
constexpr char kEbcdicAsterisk = '\x5C';

int fieldLength(const char* field) { return static_cast<int>(strnlen(field, kSigFieldLength)); }

void traceField(const char* label, const char* field) {
  ipTracef(kTraceLevelG, kFunction, "%s'%.*s'.", label, fieldLength(field), field);
}

}  // namespace

void TcpCvtSigInfo(SignatureRecord* record) {
  if (!record) return;
  ipTrace(kTraceLevelG, kFunction, "Starting.");
  if (tcpDaemonConfig.dumpTrace) {
    // The password is the peer's proof, as good as the required one when it matches: its dump
    // shows one '*' for each of its bytes.
    SignatureRecord shown = *record;
    for (char& byte : shown.merlPassword)
      if (byte != 0) byte = kEbcdicAsterisk;
    ipTraceDump(kFunction, "Sig-data", reinterpret_cast<const unsigned char*>(&shown),
                kSignatureLength);
  }
  if (record->magic[0] != kSignatureMagic[0] || record->magic[1] != kSignatureMagic[1] ||
      (record->requestType != kRequestStrmerl && record->requestType != kRequestFeedback)) {
    ipTrace(kTraceLevelG, kFunction, "Bad signature or application ID found.");
    ipTracef(kTraceLevelG, kFunction, "Signature-Application info (S%02X-S%02X-A%02X).",
             record->magic[0], record->magic[1], record->requestType);
    return;
  }
  ipTrace(kTraceLevelG, kFunction, "Converting text values.");
  for (char* field : {record->merlUser, record->merlPassword, record->systemUser, record->jobName,
                      record->jobNumber, record->systemName, record->systemSerial,
                      record->systemModel, record->systemRelease})
    ipCvtSigField(field);

  traceField("MERL Userid.....", record->merlUser);
  const std::string stars(static_cast<std::size_t>(fieldLength(record->merlPassword)), '*');
  traceField("MERL Password...", stars.c_str());
  traceField("System Userid...", record->systemUser);
  traceField("System Name.....", record->systemName);
  traceField("System VRM......", record->systemRelease);
  traceField("Job Name........", record->jobName);
  traceField("Job Number......", record->jobNumber);
  traceField("System Serial...", record->systemSerial);
  traceField("System Model....", record->systemModel);
}
