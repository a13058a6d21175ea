// The CCSID of the host's DDM job, from the host's job information (QUSRJOBI, format JOBI0400).

#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/base/byte_order.h"
#include "runtime/datastream/ddm/ddm_value_items.h"
#include "runtime/host/api/conversion_exports.h"
#include "runtime/host/api/host_command_exports.h"
#include "runtime/host/ddm/ddm_conversation.h"
#include "runtime/host/ddm/ddm_server_identity.h"

namespace {

// A host of a release below this one is not asked: its jobs run in CCSID 37.
constexpr unsigned kAskedFromVersion = 3;
constexpr U2 kOlderHostCcsid = 37;
// The CCSID the fixed texts of the call are sent in.
constexpr U2 kCallCcsid = 37;

// The call's data: receiver, receiver length, format name, qualified job name, internal job
// identifier.
constexpr U2 kDataLength = 566;
constexpr U2 kReceiverLength = 512;
constexpr U2 kReceiverLengthAt = 512;
constexpr U2 kFormatAt = 516;
constexpr U2 kJobNameAt = 524;
constexpr U2 kInternalIdAt = 550;
constexpr U2 kInternalIdLength = 16;
// Where JOBI0400 holds the job's CCSID (4 bytes) in the receiver.
constexpr std::size_t kCcsidAt = 372;

constexpr U2 kOutput = 2;
constexpr U2 kInput = 1;

struct Parameter {
  U2 offset;
  U2 length;
  U2 usage;
};
constexpr Parameter kParameters[] = {
    {0, kReceiverLength, kOutput},
    {kReceiverLengthAt, 4, kInput},
    {kFormatAt, 8, kInput},
    {kJobNameAt, static_cast<U2>(kQualifiedJobNameLength), kInput},
    {kInternalIdAt, kInternalIdLength, kInput},
};

// Data length, count, then offset, length and usage of each parameter. The call leaves its output
// description in the list: each call gets a list of its own.
std::vector<U2> parameterList() {
  std::vector<U2> list{kDataLength, static_cast<U2>(std::size(kParameters))};
  for (const Parameter& p : kParameters) list.insert(list.end(), {p.offset, p.length, p.usage});
  return list;
}

}  // namespace

U2 DdmConversation::jobCcsid() {
  std::lock_guard guard(jobCcsidLock_);
  if (jobCcsid_ != kUnknownCcsid) return jobCcsid_;
  const auto* level = dynamic_cast<const DdmCharString*>(serverReleaseLevel_.payload());
  const bool told = level && !level->text().empty();
  jobCcsid_ = told && parseReleaseLevel(level->text()).version >= kAskedFromVersion
                  ? retrieveJobCcsid()
                  : kOlderHostCcsid;
  return jobCcsid_;
}

U2 DdmConversation::retrieveJobCcsid() {
  std::array<unsigned char, kDataLength> data{};
  std::vector<U2> parameters = parameterList();
  merl::putU32BE(data.data() + kReceiverLengthAt, kReceiverLength);
  char* format = reinterpret_cast<char*>(data.data() + kFormatAt);
  std::memcpy(format, "JOBI0400", 8);
  char* internalId = reinterpret_cast<char*>(data.data() + kInternalIdAt);
  std::memset(internalId, ' ', kInternalIdLength);
  // The job name is in the host's characters already.
  const auto* externalName = dynamic_cast<const DdmCharString*>(serverExternalName_.payload());
  const std::string jobName = qualifiedJobName(externalName ? externalName->text() : "");
  std::memcpy(data.data() + kJobNameAt, jobName.data(), jobName.size());
  if (WVCR_Convert_BPString_To_Ccsid(format, 8, kCallCcsid) != 0 ||
      WVCR_Convert_BPString_To_Ccsid(internalId, kInternalIdLength, kCallCcsid) != 0 ||
      WVCC_Run_Server_Pgm("QSYS/QUSRJOBI", systemName_.c_str(), parameters.data(), data.data(),
                          nullptr) != 0)
    return kUnknownCcsid;
  return static_cast<U2>(merl::getU32BE(data.data() + kCcsidAt));
}
