#pragma once
// Pieces shared by the host server job's answers (host_job_requests.cpp, host_job_lists.cpp).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/base/record_reader.h"
#include "hostsim/base/record_writer.h"
#include "hostsim/model/host_job.h"
#include "hostsim/model/host_model.h"
#include "hostsim/requests/job_answer.h"

namespace merl::hostsim {

inline constexpr std::uint8_t kStatusDone = 0;
inline constexpr std::uint8_t kStatusBusy = 3;
inline constexpr std::uint8_t kStatusFailed = 7;
// The reply record's header: class, function, status, three zero bytes and the return code.
inline constexpr std::size_t kReplyHeaderLength = 10;

inline constexpr std::uint16_t kRcStaleStamp = 286;
inline constexpr std::uint16_t kRcNoLibrary = 287;
inline constexpr std::uint16_t kRcNoFile = 291;
inline constexpr std::uint16_t kRcNoMember = 295;
inline constexpr std::uint16_t kRcLockedByAnother = 298;
inline constexpr std::uint16_t kRcNothingListed = 302;
inline constexpr std::uint16_t kRcNoDatabaseFile = 473;

// Options of member requests that the job acts on.
inline constexpr std::uint32_t kOptionRunLength = 0x100;
inline constexpr std::uint32_t kOptionBinary = 0x200;
inline constexpr std::uint32_t kOptionDataOnly = 0x400;
inline constexpr std::uint32_t kOptionStamp = 0xC000;
inline constexpr std::uint32_t kOptionCheckStamp = 0x8000;
inline constexpr std::uint32_t kOptionLock = 0x4000;  // a get or lock locks the member for the job
// The file-information item that every list record carries.
inline constexpr std::uint32_t kItemName = 0x00100000;

class FaultPlan;

// One request being answered.
struct JobRequest {
  HostModel& model;
  const Job& job;
  std::uint32_t ccsid;  // of the job's texts
  std::uint16_t requestClass;
  std::uint16_t function;
  FaultPlan* faults = nullptr;  // its put rules alter the answers of puts
};

// A writer holding the 10 bytes of a reply record.
RecordWriter replyWriter(const JobRequest& request, std::uint8_t status, std::uint16_t rc);
// A reply record of those 10 bytes alone.
AnswerRecord reply(const JobRequest& request, std::uint16_t rc);

// An LL field's bytes, and the text of an LL string.
std::span<const std::uint8_t> readLLBytes(RecordReader& r, const char* what);
std::string readLLText(RecordReader& r, std::uint32_t ccsid, const char* what);

// The member's stamp for its last change, as LL field.
void putStamp(RecordWriter& w, std::int64_t changed, std::uint32_t ccsid);

// A name written [LIB/]FILE[(MEMBER)], upper-cased; LIB is *LIBL when it is not given. Nothing
// is checked here: a name that is not valid is simply not found.
struct QualifiedName {
  std::string library;
  std::string file;
  std::string member;  // empty when not given
};
QualifiedName parseQualifiedName(std::string_view text);

// The source file a library and file name lead to, for the job ("*LIBL": the first library of
// its list that holds the file; "*CURLIB": its current library). rc 0, or 287 or 291.
struct FileLookup {
  std::uint16_t rc = 0;
  SourceFile file;
};
FileLookup locateFile(const JobRequest& request, const std::string& library,
                      const std::string& file);

// Whether a name matches a pattern: "*ALL" and "*" match every name, '*' any run of characters
// and '?' one character.
bool matchesPattern(std::string_view name, std::string_view pattern);

// The answers of the list requests {1,5}, {1,8}, {0x80,1} and {0x80,3}, from the parameters
// on (host_job_lists.cpp). Throw MalformedRecord for a request that cannot be parsed.
std::vector<AnswerRecord> answerMemberList(const JobRequest& request, RecordReader& r);
std::vector<AnswerRecord> answerFieldList(const JobRequest& request, RecordReader& r);
std::vector<AnswerRecord> answerDatabaseFileList(const JobRequest& request, RecordReader& r);

// Locks the member of the file for the request's job (MemberLocks): 0, or 298 when another job
// holds it. Throws like MemberLocks::lock.
std::uint16_t lockMember(const JobRequest& request, const SourceFile& file,
                         const std::string& member);
// Whether a job other than the request's holds the member of the file locked.
bool lockedByAnother(const JobRequest& request, const SourceFile& file, const std::string& member);

// The answers of the member services {1,6}, {1,7}, {1,9}, {1,10} and {1,11}, from the
// parameters on (host_job_members.cpp). Throw MalformedRecord for a request that cannot be
// parsed.
std::vector<AnswerRecord> answerDelete(const JobRequest& request, RecordReader& r);
std::vector<AnswerRecord> answerSetFileInformation(const JobRequest& request, RecordReader& r);
std::vector<AnswerRecord> answerLock(const JobRequest& request, RecordReader& r);
std::vector<AnswerRecord> answerGetDates(const JobRequest& request, RecordReader& r);
std::vector<AnswerRecord> answerSetDates(const JobRequest& request, RecordReader& r);

// The answer of a message text {2,5} (host_job_messages.cpp): u32 options, then an LL key "ID",
// "ID FILE" (the file found in the job's library list, then in QSYS) or "ID LIB/FILE" (without
// a file QSYS/QCPFMSG). The reply holds from 10 the items whose option bits are set: the first
// text (LL, 0x10000000), the severity (u32, 0x80000000), the second text (LL, 0x40000000) and
// the third text (LL, 0x20000000). No message file: 291; no such message in it: 295; no items.
std::vector<AnswerRecord> answerMessageText(const JobRequest& request, RecordReader& r);

}  // namespace merl::hostsim
