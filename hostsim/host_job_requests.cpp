#include "hostsim/host_job_requests.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>

#include "hostsim/ccsid_programs.h"
#include "hostsim/fault_plan.h"
#include "hostsim/file_information.h"
#include "hostsim/host_job_answers.h"
#include "hostsim/host_job_commands.h"
#include "hostsim/host_job_language.h"
#include "hostsim/host_text.h"
#include "hostsim/member_locks.h"
#include "hostsim/project_lists.h"
#include "hostsim/project_manager.h"
#include "hostsim/record_file.h"
#include "hostsim/run_length.h"
#include "hostsim/user_spaces.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

constexpr std::uint16_t kClassMember = 1;
constexpr std::uint16_t kClassCcsid = 2;
constexpr std::uint16_t kClassProjectManager = 5;
constexpr std::uint16_t kClassLanguage = 0x80;
constexpr std::uint16_t kEndOfRecords = 0xFFFF;
constexpr std::size_t kNumberDigits = 12;          // sequence number and date of a record
constexpr std::size_t kDataStreamRecordSize = 22;  // a data record of {0x80,6}

bool is(const JobRequest& q, std::uint16_t requestClass, std::uint16_t function) {
  return q.requestClass == requestClass && q.function == function;
}

// The 12 digits of a record's sequence number and date.
std::vector<std::uint8_t> numberDigits(const SourceRecord& record, std::uint32_t ccsid) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06u%06u", record.sequence, record.date);
  return fromUtf8(digits, ccsid);
}

std::vector<AnswerRecord> answerGet(const JobRequest& q, RecordReader& r) {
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

  // The answer is the member once more, record by record: each held at its own size, so that
  // it takes little more than the member's bytes.
  std::vector<AnswerRecord> answer;
  answer.reserve(member->records->size() + 2);
  RecordWriter head = replyWriter(q, kStatusDone, 0);
  head.u32(options);
  if (options & kOptionStamp) putStamp(head, member->info.changed, q.ccsid);
  putFileInformation(head, options, informationOf(found.file, member->info), q.ccsid);
  answer.push_back(head.take());

  const bool coded = (options & kOptionRunLength) && !(options & kOptionBinary);
  for (const auto& record : *member->records) {
    std::vector<std::uint8_t> bytes;
    if (!(options & kOptionDataOnly)) bytes = numberDigits(record, q.ccsid);
    bytes.insert(bytes.end(), record.data.begin(), record.data.end());
    if (coded) bytes = runLengthCode(bytes);
    // A stored record holds at most kMaxRecordLength bytes, which code into at most twice as
    // many, below the end marker.
    AnswerRecord& out = answer.emplace_back(2 + bytes.size());
    putU16BE(out.data(), static_cast<std::uint16_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), out.begin() + 2);
  }
  RecordWriter end;
  end.u16(kEndOfRecords);
  end.u16(0);
  answer.push_back(end.take());
  return answer;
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

// YYMMDD of a time, the date the host gives the records it numbers.
std::uint32_t dateOf(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  return static_cast<std::uint32_t>((tm.tm_year % 100) * 10000 + (tm.tm_mon + 1) * 100 +
                                    tm.tm_mday);
}

std::optional<std::uint32_t> digitsValue(std::span<const std::uint8_t> bytes,
                                         const std::vector<std::uint8_t>& digits) {
  std::uint32_t value = 0;
  for (std::uint8_t b : bytes) {
    std::size_t d = 0;
    while (d < digits.size() && digits[d] != b) ++d;
    if (d == digits.size()) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(d);
  }
  return value;
}

std::vector<AnswerRecord> answerPut(const JobRequest& q, std::span<const std::uint8_t> request,
                                    std::span<const std::uint8_t> data) {
  RecordReader r(request.subspan(4), 4);
  const PutHead head = readPutHead(r);
  const QualifiedName name = parseQualifiedName(toUtf8(head.name, q.ccsid));
  // The records: the request's own, then the data's; joined only when the data bring some.
  std::span<const std::uint8_t> stream = request.subspan(r.offset());
  std::vector<std::uint8_t> joined;
  if (!data.empty()) {
    joined.reserve(stream.size() + data.size());
    joined.assign(stream.begin(), stream.end());
    joined.insert(joined.end(), data.begin(), data.end());
    stream = joined;
  }

  const std::int64_t now = std::time(nullptr);
  const bool coded = (head.options & kOptionRunLength) && !(head.options & kOptionBinary);
  const bool numbered = !(head.options & kOptionDataOnly);
  const std::vector<std::uint8_t> digits = fromUtf8("0123456789", q.ccsid);
  std::vector<SourceRecord> records;
  RecordReader rr(stream, r.offset());
  for (std::uint16_t length; (length = rr.u16("record length")) != kEndOfRecords;) {
    auto bytes = rr.bytes(length, "record");
    std::vector<std::uint8_t> record(bytes.begin(), bytes.end());
    if (coded) {
      auto expanded = runLengthExpand(bytes, kMaxRecordLength);
      if (!expanded) rr.fail("run-length coded record not valid or too long");
      record = std::move(*expanded);
    } else if (record.size() > kMaxRecordLength) {
      rr.fail("record of " + std::to_string(record.size()) + " bytes too long");
    }
    SourceRecord out;
    const auto sequence = numbered && record.size() >= kNumberDigits
                              ? digitsValue(std::span(record).first(6), digits)
                              : std::nullopt;
    const auto date =
        sequence ? digitsValue(std::span(record).subspan(6, 6), digits) : std::nullopt;
    if (sequence && date) {
      out.sequence = *sequence;
      out.date = *date;
      out.data.assign(record.begin() + kNumberDigits, record.end());
    } else {
      out.sequence = followingSequence(records.empty() ? 0 : records.back().sequence);
      out.date = dateOf(now);
      out.data = std::move(record);
    }
    records.push_back(std::move(out));
  }
  // A client that could not read its file to the end puts a nonzero code after the end record:
  // the put is dropped, the member stays as it was, and the code comes back as the answer.
  if (!rr.atEnd()) {
    if (const std::uint16_t abandoned = rr.u16("abandon code"); abandoned != 0) {
      rr.expectEnd("abandoned put");
      return {reply(q, abandoned)};
    }
  }
  rr.expectEnd("put records");

  const FileLookup found = locateFile(q, name.library, name.file);
  if (found.rc != 0) return {reply(q, found.rc)};
  if (!isValidHostName(name.member)) return {reply(q, kRcNoMember)};
  std::string expected;
  if (head.options & kOptionCheckStamp) expected = toUtf8(head.stamp, q.ccsid);
  const MemberPut put = q.model.sourceFiles().putMember(
      found.file.library, found.file.name, name.member, std::move(records), expected, now);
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
                                           std::span<const std::uint8_t> data) {
  readLLText(r, q.ccsid, "name");
  r.u32("value");
  r.bytes(14, "numbers and name");
  r.expectEnd("request");
  if (data.size() % kDataStreamRecordSize != 0) {
    throw MalformedRecord("data of " + std::to_string(data.size()) +
                          " bytes are not whole 22-byte records");
  }
  RecordWriter w = replyWriter(q, kStatusDone, 0);
  w.u32(static_cast<std::uint32_t>(data.size() / kDataStreamRecordSize));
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

std::vector<AnswerRecord> carryOut(const JobRequest& q, std::span<const std::uint8_t> request,
                                   std::span<const std::uint8_t> data) {
  if (request.size() < 4)
    throw MalformedRecord("request of " + std::to_string(request.size()) + " bytes has no header");
  if (is(q, kClassMember, 3)) return answerPut(q, request, data);
  if (!data.empty() && !is(q, kClassLanguage, 6)) {
    throw MalformedRecord(std::to_string(data.size()) + " bytes after the request");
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
  if (is(q, kClassLanguage, 6)) return answerDataStream(q, r, data);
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
  std::vector<AnswerRecord> records;
  if (fault == AnswerFault::kBusy) {
    records.push_back(replyWriter(q, kStatusBusy, 0).take());
  } else if (fault == AnswerFault::kNoSession) {
    records.push_back(reply(q, kRcNoSession));
  } else {
    try {
      if (isCommandRequest(request) && data.empty())
        records = answerCommandRequest(model_, job_, programs_, request);
      else if (isSyntaxCheckRequest(request) && data.empty())
        records = answerSyntaxCheck(model_, job_, programs_, request);
      else
        records = carryOut(q, request, data);
    } catch (const std::exception&) {
      // Not parsable, or the model could not read or write a member: the request failed and
      // changed nothing.
      records = {replyWriter(q, kStatusFailed, 0).take()};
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
