#include "hostsim/requests/host_job_requests.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <utility>

#include "hostsim/base/host_text.h"
#include "hostsim/files/record_file.h"
#include "hostsim/host/fault_plan.h"
#include "hostsim/model/member_locks.h"
#include "hostsim/programs/ccsid_programs.h"
#include "hostsim/programs/user_spaces.h"
#include "hostsim/projects/project_lists.h"
#include "hostsim/projects/project_manager.h"
#include "hostsim/requests/file_information.h"
#include "hostsim/requests/host_job_answers.h"
#include "hostsim/requests/host_job_commands.h"
#include "hostsim/requests/host_job_language.h"
#include "hostsim/requests/put_records.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

constexpr std::uint16_t kClassMember = 1;
constexpr std::uint16_t kClassCcsid = 2;
constexpr std::uint16_t kClassProjectManager = 5;
constexpr std::uint16_t kClassLanguage = 0x80;
constexpr std::uint16_t kEndOfRecords = 0xFFFF;
constexpr std::size_t kDataStreamRecordSize = 22;  // a data record of {0x80,6}

bool is(const JobRequest& q, std::uint16_t requestClass, std::uint16_t function) {
  return q.requestClass == requestClass && q.function == function;
}

JobAnswer answerGet(const JobRequest& q, RecordReader& r) {
  const std::uint32_t options = r.u32("options");
  if (q.function == 2) {
    r.u32("first number");
    r.u32("second number");
  }
  r.u8("mode");
  const QualifiedName name = parseQualifiedName(readLLText(r, q.ccsid, "member name"));
  if (!r.atEnd()) readLLBytes(r, "second name");
  r.expectEnd("get request");

  const FileLookup found = locateFile(q, name.library, name.file);
  if (found.rc != 0) return {reply(q, found.rc)};
  const auto member =
      q.model.sourceFiles().member(found.file.library, found.file.name, name.member);
  if (!member) return {reply(q, kRcNoMember)};
  if (options & kOptionLock) {
    if (const std::uint16_t rc = lockMember(q, found.file, member->info.name); rc != 0)
      return {reply(q, rc)};
  }

  // The answer refers to the member's records and makes each answer record as it goes.
  RecordWriter head = replyWriter(q, kStatusDone, 0);
  head.u32(options);
  if (options & kOptionStamp) putStamp(head, member->info.changed, q.ccsid);
  putFileInformation(head, options, informationOf(found.file, member->info), q.ccsid);
  RecordWriter end;
  end.u16(kEndOfRecords);
  end.u16(0);
  return JobAnswer(
      {head.take()}, member->records,
      MemberRecordForm(!(options & kOptionDataOnly),
                       (options & kOptionRunLength) && !(options & kOptionBinary), q.ccsid),
      {end.take()});
}

// The fields of a put request before its records; the reader is left at the first record.
struct PutHead {
  std::uint32_t options = 0;
  std::span<const std::uint8_t> name;
  std::span<const std::uint8_t> stamp;
};

PutHead readPutHead(RecordReader& r) {
  PutHead head;
  head.options = r.u32("options");
  r.u8("mode");
  head.name = readLLBytes(r, "member name");
  if (r.atEnd()) return head;
  // One field after the name is the stamp when the options exchange it, else the format text.
  const auto field = readLLBytes(r, "record format or stamp");
  if (!r.atEnd())
    head.stamp = readLLBytes(r, "stamp");
  else if (head.options & kOptionStamp)
    head.stamp = field;
  return head;
}

// Data given in pieces.
using DataPieces = std::span<const std::span<const std::uint8_t>>;

std::size_t sizeOf(DataPieces data) {
  std::size_t size = 0;
  for (const auto& piece : data) size += piece.size();
  return size;
}

// The records of the put `request`, none taken yet; `at` receives where they begin in the
// request. Throws MalformedRecord when the put's head cannot be parsed.
PutRecords putRecordsOf(std::span<const std::uint8_t> request, std::uint32_t ccsid,
                        std::size_t& at) {
  RecordReader r(request.subspan(4), 4);
  const PutHead head = readPutHead(r);
  at = r.offset();
  return PutRecords(head.options, ccsid, std::time(nullptr), r.offset());
}

// Stores the put of `request` once `records` has had every piece of its records.
std::vector<AnswerRecord> answerPut(const JobRequest& q, std::span<const std::uint8_t> request,
                                    PutRecords& records) {
  RecordReader r(request.subspan(4), 4);
  const PutHead head = readPutHead(r);
  const QualifiedName name = parseQualifiedName(toUtf8(head.name, q.ccsid));
  // A client that could not read its file to the end puts a nonzero code after the end record:
  // the put is dropped, the member stays as it was, and the code comes back as the answer.
  if (const std::uint16_t abandoned = records.finish(); abandoned != 0)
    return {reply(q, abandoned)};
  const std::int64_t now = records.now();

  const FileLookup found = locateFile(q, name.library, name.file);
  if (found.rc != 0) return {reply(q, found.rc)};
  if (!isValidHostName(name.member)) return {reply(q, kRcNoMember)};
  std::string expected;
  if (head.options & kOptionCheckStamp) expected = toUtf8(head.stamp, q.ccsid);
  const MemberPut put = q.model.sourceFiles().putMember(found.file.library, found.file.name,
                                                        name.member, records.take(), expected, now);
  if (put.result == PutResult::kNoFile) return {reply(q, kRcNoFile)};
  if (put.result == PutResult::kStale) return {reply(q, kRcStaleStamp)};
  RecordWriter w = replyWriter(q, kStatusDone, 0);
  w.u32(head.options);
  if (q.faults != nullptr &&
      q.faults->putWithoutStamp(MemberLocks::key(found.file.library, found.file.name, name.member)))
    w.u16(0);
  else
    putStamp(w, put.changed, q.ccsid);
  return {w.take()};
}

std::vector<AnswerRecord> answerFileInformation(const JobRequest& q, RecordReader& r) {
  const std::uint32_t selector = r.u32("selector");
  r.u8("mode");
  const QualifiedName name = parseQualifiedName(readLLText(r, q.ccsid, "name"));
  r.expectEnd("file information request");

  const FileLookup found = locateFile(q, name.library, name.file);
  if (found.rc != 0) return {reply(q, found.rc)};
  std::optional<MemberInfo> member;
  if (!name.member.empty()) {
    member = q.model.sourceFiles().memberInfo(found.file.library, found.file.name, name.member);
  }
  const bool missing = !name.member.empty() && !member;
  RecordWriter w = replyWriter(q, kStatusDone, missing ? kRcNoMember : 0);
  w.u32(selector);
  putFileInformation(w, selector,
                     member ? informationOf(found.file, *member) : informationOf(found.file),
                     q.ccsid);
  return {w.take()};
}

std::vector<AnswerRecord> answerDataStream(const JobRequest& q, RecordReader& r,
                                           std::size_t dataSize) {
  readLLText(r, q.ccsid, "name");
  r.u32("value");
  r.bytes(14, "numbers and name");
  r.expectEnd("request");
  if (dataSize % kDataStreamRecordSize != 0) {
    throw MalformedRecord("data of " + std::to_string(dataSize) +
                          " bytes are not whole 22-byte records");
  }
  RecordWriter w = replyWriter(q, kStatusDone, 0);
  w.u32(static_cast<std::uint32_t>(dataSize / kDataStreamRecordSize));
  return {w.take()};
}

// {2,7}: CCSID, a second u32 and the caller's element count (u32 each). The answer is the
// reply record with QTQGESP's outputs from offset 8 on (count, value, elements, feedback).
std::vector<AnswerRecord> answerEncodingElements(const JobRequest& q, RecordReader& r) {
  const std::uint32_t ccsid = r.u32("CCSID");
  r.u32("second value");
  r.u32("count");
  r.expectEnd("request");
  AnswerRecord record = replyWriter(q, kStatusDone, 0).take();
  record.resize(8);
  const std::vector<std::uint8_t> answer = encodingElementsAnswer(ccsid);
  record.insert(record.end(), answer.begin(), answer.end());
  return {record};
}

// The LL string at the reply's data lengthened with blanks to kLongTextLength bytes; what
// follows it in the record is dropped.
void lengthenText(AnswerRecord& record, std::uint32_t ccsid) {
  if (record.size() < kReplyHeaderLength + 2) return;
  const std::size_t length = getU16BE(record.data() + kReplyHeaderLength);
  const std::size_t start = kReplyHeaderLength + 2;
  record.resize(std::min(record.size(), start + length));
  record.resize(start + kLongTextLength, blankOf(ccsid));
  putU16BE(record.data() + kReplyHeaderLength, static_cast<std::uint16_t>(kLongTextLength));
}

JobAnswer carryOut(const JobRequest& q, std::span<const std::uint8_t> request, DataPieces data) {
  if (request.size() < 4)
    throw MalformedRecord("request of " + std::to_string(request.size()) + " bytes has no header");
  if (is(q, kClassMember, 3)) {
    // The records: the request's own, then the data's, taken as they stand.
    std::size_t at = 0;
    PutRecords records = putRecordsOf(request, q.ccsid, at);
    records.add(request.subspan(at));
    for (const auto& piece : data) records.add(piece);
    return answerPut(q, request, records);
  }
  const std::size_t dataSize = sizeOf(data);
  if (dataSize != 0 && !is(q, kClassLanguage, 6)) {
    throw MalformedRecord(std::to_string(dataSize) + " bytes after the request");
  }
  RecordReader r(request.subspan(4), 4);
  if (is(q, kClassMember, 1) || is(q, kClassMember, 2)) return answerGet(q, r);
  if (is(q, kClassMember, 4)) return answerFileInformation(q, r);
  if (is(q, kClassMember, 5) || is(q, kClassMember, 8)) return answerMemberList(q, r);
  if (is(q, kClassMember, 6)) return answerDelete(q, r);
  if (is(q, kClassMember, 7)) return answerSetFileInformation(q, r);
  if (is(q, kClassMember, 9)) return answerLock(q, r);
  if (is(q, kClassMember, 10)) return answerGetDates(q, r);
  if (is(q, kClassMember, 11)) return answerSetDates(q, r);
  if (is(q, kClassMember, 12) || is(q, kClassProjectManager, 1)) return answerProjectList(q, r);
  if (is(q, kClassCcsid, 5)) return answerMessageText(q, r);
  if (is(q, kClassCcsid, 7)) return answerEncodingElements(q, r);
  if (is(q, kClassLanguage, 1)) return answerFieldList(q, r);
  if (is(q, kClassLanguage, 3)) return answerDatabaseFileList(q, r);
  if (is(q, kClassLanguage, 6)) return answerDataStream(q, r, dataSize);
  if (q.requestClass == kClassLanguage && isLanguageService(q.function))
    return answerLanguageService(q, r);
  throw MalformedRecord("request " + std::to_string(q.requestClass) + "," +
                        std::to_string(q.function) + " not known");
}

}  // namespace

HostJobRequests::HostJobRequests(HostModel& model, Job job, const HostPrograms* programs)
    : model_(model),
      programs_(programs != nullptr ? *programs : standardPrograms()),
      job_(std::move(job)) {}

Job HostJobRequests::job() const {
  std::lock_guard lock(jobMutex_);
  return job_;
}

const HostPrograms& standardPrograms() {
  static const HostPrograms* const programs = [] {
    auto* made = new HostPrograms;
    addSystemPrograms(*made);
    addCcsidPrograms(*made);
    addJobCommands(*made);
    addCompileCommand(*made);
    addProjectCommands(*made);
    addProjectPartPrograms(*made);
    return made;
  }();
  return *programs;
}

RequestExtentScan::RequestExtentScan(std::span<const std::uint8_t> request) {
  if (request.size() < 4) return;
  const std::uint16_t requestClass = getU16BE(request.data());
  const std::uint16_t function = getU16BE(request.data() + 2);
  if (requestClass == kClassLanguage && function == 6) {
    extent_ = RequestExtent::kUntilRead;
    return;
  }
  if (requestClass != kClassMember || function != 3) return;
  try {
    RecordReader r(request.subspan(4), 4);
    readPutHead(r);
    extent_ = RequestExtent::kMoreData;
    scanRecords(request.subspan(r.offset()));
  } catch (const MalformedRecord&) {
    extent_ = RequestExtent::kWhole;  // answered at once: it cannot be parsed
  }
}

RequestExtent RequestExtentScan::add(std::span<const std::uint8_t> data) {
  scanRecords(data);
  return extent_;
}

void RequestExtentScan::scanRecords(std::span<const std::uint8_t> bytes) {
  for (std::size_t at = 0; at < bytes.size() && extent_ == RequestExtent::kMoreData;) {
    if (skip_ > 0) {
      const std::size_t passed = std::min(skip_, bytes.size() - at);
      skip_ -= passed;
      at += passed;
    } else if (high_ < 0) {
      high_ = bytes[at++];
    } else {
      const std::size_t length = (static_cast<std::size_t>(high_) << 8) | bytes[at++];
      high_ = -1;
      if (length == kEndOfRecords)
        extent_ = RequestExtent::kWhole;
      else
        skip_ = length;
    }
  }
}

RequestExtent HostJobRequests::extentOf(std::span<const std::uint8_t> request,
                                        std::span<const std::uint8_t> data) {
  return RequestExtentScan(request).add(data);
}

void HostJobRequests::setLanguageSettings(LanguageSettings settings) {
  std::lock_guard lock(jobMutex_);
  language_ = settings;
}

void HostJobRequests::failNextAnswer(AnswerFault fault) {
  std::lock_guard lock(faultMutex_);
  fault_ = fault;
}

std::vector<AnswerRecord> HostJobRequests::answer(std::span<const std::uint8_t> request,
                                                  std::span<const std::uint8_t> data) {
  return answerTaken(request, {&data, 1}).records();
}

JobAnswer HostJobRequests::answerTaken(std::span<const std::uint8_t> request, DataPieces data) {
  return answerWith(request, [&](const JobRequest& q) -> JobAnswer {
    if (isCommandRequest(request) && sizeOf(data) == 0)
      return answerCommandRequest(model_, job_, programs_, request);
    if (isSyntaxCheckRequest(request) && sizeOf(data) == 0)
      return answerSyntaxCheck(model_, job_, programs_, request);
    return carryOut(q, request, data);
  });
}

std::optional<PutStream> HostJobRequests::startPut(std::span<const std::uint8_t> request) const {
  if (request.size() < 4 || getU16BE(request.data()) != kClassMember ||
      getU16BE(request.data() + 2) != 3)
    return std::nullopt;
  try {
    std::size_t at = 0;
    PutRecords records = putRecordsOf(request, job().textCcsid(), at);
    const std::span<const std::uint8_t> head = request.first(at);
    PutStream put({head.begin(), head.end()}, std::move(records), RequestExtentScan(head));
    put.add(request.subspan(at));
    return put;
  } catch (const MalformedRecord&) {
    return std::nullopt;  // answered whole, as any request that cannot be parsed
  }
}

JobAnswer HostJobRequests::answerTaken(PutStream&& put) {
  return answerWith(put.request_, [&](const JobRequest& q) {
    if (put.malformed_) throw MalformedRecord("put records not valid");
    return JobAnswer(answerPut(q, put.request_, put.records_));
  });
}

void PutStream::add(std::span<const std::uint8_t> data) {
  extent_ = scan_.add(data);
  if (malformed_) return;
  try {
    records_.add(data);
  } catch (const MalformedRecord&) {
    malformed_ = true;  // the rest is only scanned for the put's end
  }
}

template <typename Carry>
JobAnswer HostJobRequests::answerWith(std::span<const std::uint8_t> request, Carry carry) {
  AnswerFault fault;
  {
    std::lock_guard lock(faultMutex_);
    fault = std::exchange(fault_, AnswerFault::kNone);
  }
  std::lock_guard jobLock(jobMutex_);
  const JobRequest q{model_,
                     job_,
                     job_.textCcsid(),
                     request.size() >= 4 ? getU16BE(request.data()) : std::uint16_t{0},
                     request.size() >= 4 ? getU16BE(request.data() + 2) : std::uint16_t{0},
                     language_.faults};
  JobAnswer records;
  if (fault == AnswerFault::kBusy) {
    records = std::vector<AnswerRecord>{replyWriter(q, kStatusBusy, 0).take()};
  } else if (fault == AnswerFault::kNoSession) {
    records = std::vector<AnswerRecord>{reply(q, kRcNoSession)};
  } else {
    try {
      records = carry(q);
    } catch (const std::exception&) {
      // Not parsable, or the model could not read or write a member: the request failed and
      // changed nothing.
      records = std::vector<AnswerRecord>{replyWriter(q, kStatusFailed, 0).take()};
    }
    adjustLanguageAnswer(q, language_, records);
  }
  if (fault == AnswerFault::kShortReply) records.front().resize(6);
  if (fault == AnswerFault::kDataCut && records.front().size() > kReplyHeaderLength + 4)
    records.front().resize(records.front().size() - 4);
  if (fault == AnswerFault::kNoMemberWithData && records.front().size() >= kReplyHeaderLength)
    putU16BE(records.front().data() + 8, kRcNoMember);
  if (fault == AnswerFault::kHeaderOnly) records.front().resize(kReplyHeaderLength);
  if (fault == AnswerFault::kLongText) lengthenText(records.front(), q.ccsid);
  if (fault == AnswerFault::kCutOff) records.pop_back();
  return records;
}

// Shared pieces (host_job_answers.h).

RecordWriter replyWriter(const JobRequest& request, std::uint8_t status, std::uint16_t rc) {
  RecordWriter w;
  w.u16(request.requestClass);
  w.u16(request.function);
  w.u8(status);
  w.fill(3, 0);
  w.u16(rc);
  return w;
}

AnswerRecord reply(const JobRequest& request, std::uint16_t rc) {
  return replyWriter(request, kStatusDone, rc).take();
}

std::span<const std::uint8_t> readLLBytes(RecordReader& r, const char* what) {
  return r.bytes(r.u16(what), what);
}

void putStamp(RecordWriter& w, std::int64_t changed, std::uint32_t ccsid) {
  auto stamp = fromUtf8(memberStamp(changed), ccsid);
  w.u16(static_cast<std::uint16_t>(stamp.size()));
  w.bytes(stamp);
}

std::string readLLText(RecordReader& r, std::uint32_t ccsid, const char* what) {
  return toUtf8(readLLBytes(r, what), ccsid);
}

QualifiedName parseQualifiedName(std::string_view text) {
  const std::string s = upperCase(text);
  const std::size_t first = s.find_first_not_of(' ');
  const std::size_t last = s.find_last_not_of(' ');
  const std::string name = first == std::string::npos ? "" : s.substr(first, last - first + 1);
  QualifiedName q;
  std::string rest = name;
  if (const std::size_t slash = name.find('/'); slash != std::string::npos) {
    q.library = name.substr(0, slash);
    rest = name.substr(slash + 1);
  } else {
    q.library = "*LIBL";
  }
  const std::size_t open = rest.find('(');
  q.file = rest.substr(0, open);
  if (open != std::string::npos) {
    // A member part that does not end the name with its ')' leaves the member not valid.
    const bool closed = rest.back() == ')';
    q.member = rest.substr(open + 1, rest.size() - open - (closed ? 2 : 1));
    if (!closed || q.member.empty()) q.member = "(";
  }
  return q;
}

FileLookup locateFile(const JobRequest& request, const std::string& library,
                      const std::string& file) {
  const SourceFiles& sources = request.model.sourceFiles();
  if (library == "*LIBL") {
    for (const auto& lib : request.job.libraryList()) {
      if (auto found = sources.file(lib, file)) return {0, *found};
    }
    return {kRcNoFile, {}};
  }
  const std::string lib = library == "*CURLIB" ? currentLibraryOf(request.job) : library;
  if (!isValidHostName(lib) || !request.model.libraryExists(lib)) return {kRcNoLibrary, {}};
  if (auto found = sources.file(lib, file)) return {0, *found};
  return {kRcNoFile, {}};
}

bool matchesPattern(std::string_view name, std::string_view pattern) {
  if (pattern == "*ALL" || pattern == "*") return true;
  // Backtracking over the last '*' seen: linear for the short patterns of host names.
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace merl::hostsim
