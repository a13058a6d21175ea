// The product's request programs in QMERL, which KTXDSPCH calls with its own parameters
// (dispatcher_program.h): one per request program name that the request library sends through
// the daemon. Each hands the request (parameter 1) to a host job's request server
// (host_job_requests.h) acting for the calling job, so that a request is answered as the STRMERL
// job answers it; host commands run in, and may change, the calling job.
//
// VDEPUTFILE takes the records of its put from the user space VDEPUTFILE in the job's current
// library, where the daemon uploaded them: from position 1 each upload record as u16 length and
// bytes, the end record twice (00 02 FF FF 00 02 FF FF); the upload records' bytes one after the
// other are the put's records up to its end record. A space that is missing or lacks that end
// (an upload that did not arrive whole) is answered by a reply record of status 2 alone, and no
// member changes.
//
// The answer, less an empty record at its end, goes into the reply area when the call has one:
// the records after the first N (N = parameter 10, the records the requester has already), each
// as u16 length and bytes from offset 0, as many as fit whole, zeros after. Else it replaces the
// user space named after the program: every record as u16 length and bytes, then the end of the
// data 00 02 FF FF 00 00.

#include <algorithm>
#include <array>
#include <optional>

#include "common/host_api_formats.h"
#include "hostsim/dispatcher_program.h"
#include "hostsim/host_job_commands.h"
#include "hostsim/host_job_requests.h"
#include "hostsim/user_spaces.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

constexpr std::array<const char*, 15> kRequestPrograms = {
    "VDEDLTFILE", "VDEEXECUTE", "VDEGETDTTM", "VDEGETFILE", "VDEGETFINF",
    "VDELOCK",    "VDEMSGTEXT", "VDEOPEN",    "VDEOPENGET", "VDEOPNLST",
    "VDEOPNLST2", "VDEPUTFILE", "VDESETDTTM", "VDESETFINF", "VSNDEXCREQ"};
constexpr char kPutProgram[] = "VDEPUTFILE";

constexpr std::uint8_t kUploadEnd[] = {0x00, 0x02, 0xFF, 0xFF, 0x00, 0x02, 0xFF, 0xFF};
constexpr std::uint8_t kEndRecord[] = {0xFF, 0xFF};
// The status of the reply to a put whose upload did not arrive whole.
constexpr std::uint8_t kStatusNoUpload = 2;
constexpr std::size_t kLengthWord = 2;

// The put's records from its upload space, up to and with their end record; nothing when the
// space lacks the upload's end.
std::optional<std::vector<std::uint8_t>> uploadedRecords(const std::vector<std::uint8_t>& space) {
  std::vector<std::uint8_t> records;
  for (std::size_t at = 0; at + kLengthWord <= space.size();) {
    if (space.size() - at >= sizeof kUploadEnd &&
        std::equal(std::begin(kUploadEnd), std::end(kUploadEnd), space.begin() + at)) {
      records.insert(records.end(), std::begin(kEndRecord), std::end(kEndRecord));
      return records;
    }
    const std::size_t length = getU16BE(space.data() + at);
    // Every upload record holds at least a length word of the put; zeros are where nothing
    // was written.
    if (length == 0 || length > space.size() - at - kLengthWord) return std::nullopt;
    const auto from = space.begin() + static_cast<std::ptrdiff_t>(at + kLengthWord);
    records.insert(records.end(), from, from + static_cast<std::ptrdiff_t>(length));
    at += kLengthWord + length;
  }
  return std::nullopt;
}

// The reply record of status 2 alone, for the class and function of `request`.
AnswerRecord noUploadReply(std::span<const std::uint8_t> request) {
  AnswerRecord reply(10, 0);
  std::copy_n(request.begin(), std::min<std::size_t>(request.size(), 4), reply.begin());
  reply[4] = kStatusNoUpload;
  return reply;
}

// The records after the first `skipped`, as u16 length and bytes, as many as fit whole into
// `room` bytes.
std::vector<std::uint8_t> replyAreaRecords(const std::vector<AnswerRecord>& records,
                                           std::size_t skipped, std::size_t room) {
  std::vector<std::uint8_t> area;
  for (std::size_t i = skipped; i < records.size(); ++i) {
    const AnswerRecord& record = records[i];
    if (area.size() + kLengthWord + record.size() > room) break;
    const std::size_t at = area.size();
    area.resize(at + kLengthWord);
    // An answer record is far below 64 KiB: it fits a reply area.
    putU16BE(area.data() + at, static_cast<std::uint16_t>(record.size()));
    area.insert(area.end(), record.begin(), record.end());
  }
  return area;
}

bool runRequest(HostCall& call, UserSpaces& spaces, std::string_view program,
                std::vector<ProgramParameter>& p) {
  if (!dispatcherParametersMatch(p)) {
    return call.fail("CPD0172", "Parameters passed on CALL do not match those required.");
  }
  const std::vector<std::uint8_t>& request = p[kRequestData].data;
  HostJobRequests job(call.model, call.job, &call.programs);
  std::vector<AnswerRecord> records;
  if (program == kPutProgram) {
    const auto space = spaces.get(currentLibraryOf(call.job), kPutProgram);
    const auto uploaded = space ? uploadedRecords(*space) : std::nullopt;
    records = uploaded ? job.answer(request, *uploaded)
                       : std::vector<AnswerRecord>{noUploadReply(request)};
  } else {
    records = job.answer(request);
  }
  call.job = job.job();
  if (!records.empty() && records.back().empty()) records.pop_back();

  if (hasReplyArea(p)) {
    const std::size_t skipped = getU32BE(p[kSkippedRecords].data.data());
    return leaveAnswer(call, spaces, p,
                       replyAreaRecords(records, skipped, p[kReplyArea].data.size()), {});
  }
  return leaveAnswer(call, spaces, p, {}, userSpaceRecords(records));
}

}  // namespace

void addRequestPrograms(HostPrograms& programs, UserSpaces& spaces) {
  for (const char* name : kRequestPrograms) {
    programs.addProgram(hostapi::kProductLibrary, name,
                        [&spaces, name](HostCall& call, auto& parameters) {
                          return runRequest(call, spaces, name, parameters);
                        });
  }
}

}  // namespace merl::hostsim
