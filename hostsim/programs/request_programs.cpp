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
// VDEOPEN of a put ({1,3}) or of a language-service data stream ({0x80,6}) makes the request the
// calling job's open stream (written_stream.h): a put answers nothing then, a data stream its
// reply as it stands. VDEWRITE takes parameter 1 as one record of the job's open stream: a put
// gathers them until its end record and then stores the member as the STRMERL job does, a data
// stream counts each 22-byte record; either leaves its answer, when it has one, in the space
// VDEWRITE. Without an open stream VDEWRITE answers a reply record of status 7 alone.
//
// The answer, less an empty record at its end, goes into the reply area when the call has one:
// the records after the first N (N = parameter 10, the records the requester has already), each
// as u16 length and bytes from offset 0, as many as fit whole, zeros after. A call with the
// option "*NO" asks for a further piece of the job's last such request: the answer is not made
// anew but cut from the one the first call made (kept_answers.h). Else it replaces the
// user space named after the program: every record as u16 length and bytes, then the end of the
// data 00 02 FF FF 00 00.

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/host_api_formats.h"
#include "hostsim/base/host_text.h"
#include "hostsim/programs/dispatcher_program.h"
#include "hostsim/programs/user_spaces.h"
#include "hostsim/requests/host_job_commands.h"
#include "hostsim/requests/host_job_requests.h"
#include "hostsim/requests/kept_answers.h"
#include "hostsim/requests/written_stream.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

constexpr std::array<const char*, 16> kRequestPrograms = {
    "VDEDLTFILE", "VDEEXECUTE", "VDEGETDTTM", "VDEGETFILE", "VDEGETFINF",
    "VDELOCK",    "VDEMSGTEXT", "VDEOPEN",    "VDEOPENGET", "VDEOPNLST",
    "VDEOPNLST2", "VDEPUTFILE", "VDESETDTTM", "VDESETFINF", "VDEWRITE",
    "VSNDEXCREQ"};
// The language services' programs.
constexpr std::array<const char*, 6> kLanguagePrograms = {
    "VCHCKCCSID", "VDECHKOBJ", "VDEDFINFO", "VDEEDITWRD", "VDEMBRINFO", "VDERSST"};
constexpr char kPutProgram[] = "VDEPUTFILE";
constexpr char kOpenProgram[] = "VDEOPEN";
constexpr char kWriteProgram[] = "VDEWRITE";

constexpr std::uint8_t kUploadEnd[] = {0x00, 0x02, 0xFF, 0xFF, 0x00, 0x02, 0xFF, 0xFF};
constexpr std::uint8_t kEndRecord[] = {0xFF, 0xFF};
// The status of the reply to a put whose upload did not arrive whole.
constexpr std::uint8_t kStatusNoUpload = 2;
constexpr std::size_t kLengthWord = 2;
// The option of a re-send that asks for the next piece of an answer.
constexpr char kNextPiece[] = "*NO";

// The put's records from its upload space, up to and with their end record, as pieces of the
// space; nothing when the space lacks the upload's end.
std::optional<std::vector<std::span<const std::uint8_t>>> uploadedRecords(
    const std::vector<std::uint8_t>& space) {
  std::vector<std::span<const std::uint8_t>> records;
  for (std::size_t at = 0; at + kLengthWord <= space.size();) {
    if (space.size() - at >= sizeof kUploadEnd &&
        std::equal(std::begin(kUploadEnd), std::end(kUploadEnd), space.begin() + at)) {
      records.emplace_back(kEndRecord);
      return records;
    }
    const std::size_t length = getU16BE(space.data() + at);
    // Every upload record holds at least a length word of the put; zeros are where nothing
    // was written.
    if (length == 0 || length > space.size() - at - kLengthWord) return std::nullopt;
    records.push_back(std::span(space).subspan(at + kLengthWord, length));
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
// `room` bytes; `end` receives the index behind the last one taken.
std::vector<std::uint8_t> replyAreaRecords(const JobAnswer& records, std::size_t skipped,
                                           std::size_t room, std::size_t& end) {
  std::vector<std::uint8_t> area;
  area.reserve(room);
  for (end = skipped; end < records.size(); ++end) {
    const AnswerRecord record = records[end];
    if (area.size() + kLengthWord + record.size() > room) break;
    const std::size_t at = area.size();
    area.resize(at + kLengthWord);
    // An answer record is far below 64 KiB: it fits a reply area.
    putU16BE(area.data() + at, static_cast<std::uint16_t>(record.size()));
    area.insert(area.end(), record.begin(), record.end());
  }
  return area;
}

// Parameter 5 says that no answer was left.
bool leaveNothing(std::vector<ProgramParameter>& p) {
  putU32BE(p[kReplyPosition].data.data(), 0);
  return true;
}

// Carries the request out in the calling job (which it may change); the answer without the
// empty record at its end, or none when the request leaves no answer (the open of a put stream
// and the writes before its end).
std::optional<JobAnswer> carryOut(HostCall& call, UserSpaces& spaces, JobStreams& streams,
                                  FaultPlan* faults, std::string_view program,
                                  const std::vector<std::uint8_t>& request) {
  HostJobRequests job(call.model, call.job, &call.programs);
  job.setLanguageSettings({false, faults});
  JobAnswer records;
  if (program == kPutProgram) {
    // The put reads the upload where it stands in the space.
    const auto space = spaces.share(currentLibraryOf(call.job), kPutProgram);
    const auto uploaded = space ? uploadedRecords(*space) : std::nullopt;
    records = uploaded ? job.answerTaken(request, *uploaded)
                       : std::vector<AnswerRecord>{noUploadReply(request)};
  } else if (program == kOpenProgram && WrittenStream::opensPut(request)) {
    // The put's records come with the job's writes; nothing is answered before its end.
    streams.open(call.job.number, request);
    return std::nullopt;
  } else if (program == kWriteProgram) {
    auto answer = streams.write(call.job.number, job, request);
    if (!answer) return std::nullopt;
    records = std::move(*answer);
  } else {
    if (program == kOpenProgram && WrittenStream::opensDataStream(request))
      streams.open(call.job.number, request);
    records = job.answerTaken(request);
  }
  call.job = job.job();
  if (!records.empty() && records[records.size() - 1].empty()) records.pop_back();
  return records;
}

bool runRequest(HostCall& call, UserSpaces& spaces, JobStreams& streams, KeptAnswers& kept,
                FaultPlan* faults, const std::string& program, std::vector<ProgramParameter>& p) {
  if (!dispatcherParametersMatch(p)) {
    return call.fail("CPD0172", "Parameters passed on CALL do not match those required.");
  }
  const std::vector<std::uint8_t>& request = p[kRequestData].data;
  const auto run = [&] { return carryOut(call, spaces, streams, faults, program, request); };
  // A write is one record of a stream, never a further piece of an earlier answer: two equal
  // records written one after the other are two records.
  if (!hasReplyArea(p) || program == kWriteProgram) {
    const auto records = run();
    if (!records) return leaveNothing(p);
    if (!hasReplyArea(p)) return leaveAnswer(call, spaces, p, {}, userSpaceRecords(*records));
    std::size_t end = 0;
    const std::size_t skipped = getU32BE(p[kSkippedRecords].data.data());
    return leaveAnswer(call, spaces, p,
                       replyAreaRecords(*records, skipped, p[kReplyArea].data.size(), end), {});
  }
  // Every further piece is cut from the answer the first call made.
  const bool nextPiece = fieldText(p[kOption].data, call.job.textCcsid()) == kNextPiece;
  bool answered = true;
  const auto records = kept.answer(call.job.number, program, request, nextPiece, [&] {
    auto carried = run();
    answered = carried.has_value();
    return carried ? std::move(*carried) : KeptAnswers::Records{};
  });
  if (!answered) {
    kept.delivered(call.job.number, 0);
    return leaveNothing(p);
  }
  const std::size_t skipped = getU32BE(p[kSkippedRecords].data.data());
  std::size_t end = 0;
  const auto area = replyAreaRecords(*records, skipped, p[kReplyArea].data.size(), end);
  kept.delivered(call.job.number, end);
  return leaveAnswer(call, spaces, p, area, {});
}

}  // namespace

void addRequestPrograms(HostPrograms& programs, UserSpaces& spaces, FaultPlan* faults) {
  const auto streams = std::make_shared<JobStreams>();
  const auto kept = std::make_shared<KeptAnswers>();
  for (const auto& names : {std::span<const char* const>(kRequestPrograms),
                            std::span<const char* const>(kLanguagePrograms)}) {
    for (const char* name : names) {
      programs.addProgram(
          hostapi::kProductLibrary, name,
          [&spaces, streams, kept, faults, program = std::string(name)](HostCall& call,
                                                                         auto& parameters) {
            return runRequest(call, spaces, *streams, *kept, faults, program, parameters);
          });
    }
  }
}

}  // namespace merl::hostsim
