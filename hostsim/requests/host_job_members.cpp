// The member services of the host server job: lock, set file information, dates and deletion.
//
//   {1,9}  lock: u32 options, byte mode, LL name, and unless the options have a bit of 0xC000 an
//          LL stamp. With a bit of 0xC000 the reply holds the member's stamp as LL field at 10;
//          with 0x4000 the member is first locked for the job (298 while another job holds it),
//          with 0x8000 alone no lock changes. Without either the job's lock on the member goes,
//          and a non-empty stamp that is not the member's answers 286 all the same.
//   {1,7}  set file information: u32 selector, byte mode, LL name; without a bit of 0xFFFF0000
//          one LL text (taken, changes nothing); else an LL text per bit 0x08000000 (type),
//          0x02000000 (description) and 0x00200000 (taken, changes nothing), in that order.
//   {1,10} get dates: u32 options, then per name a zero byte and the LL name up to the end. The
//          reply holds the options at 10 and from 14 per name a u16 code, and when it is 0 the
//          member's last change (u16 year, month, day, hour, minute, second, a zero byte).
//   {1,11} set dates: u32 options, 8 bytes of date and time whose year is little-endian, then the
//          names as for {1,10}; the reply holds per name a u16 code from 14.
//   {1,6}  delete: byte mode, LL name, LL stamp; a non-empty stamp that is not the member's
//          answers 286.
// A missing library, file or member gives 287, 291 or 295 (for dates: as the name's code).

#include <ctime>
#include <optional>
#include <string>

#include "hostsim/base/host_text.h"
#include "hostsim/model/member_locks.h"
#include "hostsim/requests/file_information.h"
#include "hostsim/requests/host_job_answers.h"

namespace merl::hostsim {
namespace {

constexpr std::uint32_t kItemsMask = 0xFFFF0000;
constexpr std::uint32_t kValueType = 0x08000000;
constexpr std::uint32_t kValueText = 0x02000000;
constexpr std::uint32_t kValueOther = 0x00200000;
constexpr std::size_t kDateTimeSize = 8;

// The member a name leads to: rc 0 with its file and description, or 287, 291 or 295.
struct MemberLookup {
  std::uint16_t rc = 0;
  SourceFile file;
  MemberInfo info;
};

MemberLookup locateMember(const JobRequest& q, const std::string& text) {
  const QualifiedName name = parseQualifiedName(text);
  const FileLookup found = locateFile(q, name.library, name.file);
  if (found.rc != 0) return {found.rc, {}, {}};
  const auto info =
      q.model.sourceFiles().memberInfo(found.file.library, found.file.name, name.member);
  if (!info) return {kRcNoMember, {}, {}};
  return {0, found.file, *info};
}

std::uint16_t codeOf(MemberChange change) {
  switch (change) {
    case MemberChange::kDone:
      return 0;
    case MemberChange::kNoFile:
      return kRcNoFile;
    case MemberChange::kStale:
      return kRcStaleStamp;
    case MemberChange::kNoMember:
      break;
  }
  return kRcNoMember;
}

// The names of a date request, each a zero byte and an LL name, up to the request's end.
std::vector<std::string> readNamePieces(const JobRequest& q, RecordReader& r) {
  std::vector<std::string> names;
  while (!r.atEnd()) {
    if (r.u8("name piece") != 0) r.fail("name piece does not start with a zero byte");
    names.push_back(readLLText(r, q.ccsid, "name"));
  }
  return names;
}

// The seconds of a date and time in the set request's 8 bytes (year little-endian, UTC).
std::int64_t readDateTime(RecordReader& r) {
  const auto b = r.bytes(kDateTimeSize, "date and time");
  std::tm tm{};
  tm.tm_year = (b[0] | b[1] << 8) - 1900;
  tm.tm_mon = b[2] - 1;
  tm.tm_mday = b[3];
  tm.tm_hour = b[4];
  tm.tm_min = b[5];
  tm.tm_sec = b[6];
  if (b[2] < 1 || b[2] > 12 || b[3] < 1 || b[3] > 31 || b[4] > 23 || b[5] > 59 || b[6] > 59)
    r.fail("date and time not valid");
  return static_cast<std::int64_t>(::timegm(&tm));
}

}  // namespace

std::vector<AnswerRecord> answerLock(const JobRequest& q, RecordReader& r) {
  const std::uint32_t options = r.u32("options");
  r.u8("mode");
  const std::string name = readLLText(r, q.ccsid, "member name");
  std::string stamp;
  if (!(options & kOptionStamp)) stamp = toUtf8(readLLBytes(r, "stamp"), q.ccsid);
  r.expectEnd("lock request");

  const MemberLookup found = locateMember(q, name);
  if (found.rc != 0) return {reply(q, found.rc)};
  if (options & kOptionStamp) {
    if (options & kOptionLock) {
      if (const std::uint16_t rc = lockMember(q, found.file, found.info.name); rc != 0)
        return {reply(q, rc)};
    }
    RecordWriter w = replyWriter(q, kStatusDone, 0);
    putStamp(w, found.info.changed, q.ccsid);
    return {w.take()};
  }
  // The lock goes even for a stale stamp: the job is done with the member either way.
  q.model.memberLocks().release(
      MemberLocks::key(found.file.library, found.file.name, found.info.name), q.job.number);
  if (!stamp.empty() && stamp != memberStamp(found.info.changed)) {
    return {reply(q, kRcStaleStamp)};
  }
  return {reply(q, 0)};
}

std::uint16_t lockMember(const JobRequest& q, const SourceFile& file, const std::string& member) {
  return q.model.memberLocks().lock(MemberLocks::key(file.library, file.name, member), q.job)
             ? 0
             : kRcLockedByAnother;
}

bool lockedByAnother(const JobRequest& q, const SourceFile& file, const std::string& member) {
  const auto holder =
      q.model.memberLocks().holder(MemberLocks::key(file.library, file.name, member));
  return holder && *holder != q.job.number;
}

std::vector<AnswerRecord> answerSetFileInformation(const JobRequest& q, RecordReader& r) {
  const std::uint32_t selector = r.u32("selector");
  r.u8("mode");
  const std::string name = readLLText(r, q.ccsid, "member name");
  std::optional<std::string> type;
  std::optional<std::string> text;
  if (!(selector & kItemsMask)) {
    readLLBytes(r, "value");
  } else {
    if (selector & kValueType) type = upperCase(readLLText(r, q.ccsid, "type"));
    if (selector & kValueText) text = readLLText(r, q.ccsid, "text");
    if (selector & kValueOther) readLLBytes(r, "value");
  }
  r.expectEnd("set file information request");
  if (type && !type->empty() && !isValidHostName(*type)) r.fail("type '" + *type + "' not valid");

  const MemberLookup found = locateMember(q, name);
  if (found.rc != 0) return {reply(q, found.rc)};
  return {reply(q, codeOf(q.model.sourceFiles().describeMember(found.file.library, found.file.name,
                                                               found.info.name, type, text)))};
}

std::vector<AnswerRecord> answerGetDates(const JobRequest& q, RecordReader& r) {
  const std::uint32_t options = r.u32("options");
  const std::vector<std::string> names = readNamePieces(q, r);
  RecordWriter w = replyWriter(q, kStatusDone, 0);
  w.u32(options);
  for (const std::string& name : names) {
    const MemberLookup found = locateMember(q, name);
    w.u16(found.rc);
    if (found.rc == 0) putDateTime(w, found.info.changed);
  }
  return {w.take()};
}

std::vector<AnswerRecord> answerSetDates(const JobRequest& q, RecordReader& r) {
  const std::uint32_t options = r.u32("options");
  const std::int64_t changed = readDateTime(r);
  const std::vector<std::string> names = readNamePieces(q, r);
  RecordWriter w = replyWriter(q, kStatusDone, 0);
  w.u32(options);
  for (const std::string& name : names) {
    const MemberLookup found = locateMember(q, name);
    w.u16(found.rc != 0 ? found.rc
                        : codeOf(q.model.sourceFiles().setMemberChanged(
                              found.file.library, found.file.name, found.info.name, changed)));
  }
  return {w.take()};
}

std::vector<AnswerRecord> answerDelete(const JobRequest& q, RecordReader& r) {
  r.u8("mode");
  const std::string name = readLLText(r, q.ccsid, "member name");
  const std::string stamp = toUtf8(readLLBytes(r, "stamp"), q.ccsid);
  r.expectEnd("delete request");

  const MemberLookup found = locateMember(q, name);
  if (found.rc != 0) return {reply(q, found.rc)};
  return {reply(q, codeOf(q.model.sourceFiles().deleteMember(found.file.library, found.file.name,
                                                             found.info.name, stamp)))};
}

}  // namespace merl::hostsim
