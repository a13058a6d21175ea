#pragma once
// The STRMERL host server job's side of the request protocol, for one job: given one request as
// the job receives it, the job's answer as a list of records. Numbers are big-endian; texts and
// names are in the job's CCSID; an LL field is a u16 length and that many bytes.
//
// A request starts with u16 class and u16 function. Every answer starts with a reply record:
//   0  u16 class, u16 function of the request     4  status: 0 done, 3 busy, 7 failed
//   5  three zero bytes                           8  u16 return code      10  data
//
//   {1,1} get a member: u32 options, byte mode, LL name LIB/FILE(MEMBER), an optional LL second
//         name. {1,2} the same with two u32 after the options (not looked at). With 0x4000 the
//         member is locked for the job (member_locks.h; 298 alone while another job holds it).
//         The reply holds the options at 10, the member's stamp as LL field at 14 when they
//         have a bit of 0xC000,
//         then the file-information items that the options select (file_information.h). Then
//         one record per member record: u16 length, the sequence number and date as 12 digits
//         and the data (the data alone with option 0x400), run-length coded with 0x100 unless
//         0x200 is set. Then the end record FF FF and a u16 code 0.
//   {1,3} put a member: u32 options, byte mode, LL name, LL record-format text, LL stamp (a
//         request may end after the name or after one more field, which is the stamp when the
//         options have a bit of 0xC000, else the format text); then the member's records
//         (u16 length and bytes, expanded with 0x100 unless 0x200) up to the end record FF FF.
//         Without 0x400 a record whose first 12 bytes are digits brings its sequence number and
//         date; any other record is numbered by the host, dated with the day of the put and kept
//         whole as data. The member (created when missing) is replaced once the end record is
//         there. With 0x8000 a non-empty stamp that is not the member's current one stores
//         nothing and answers 286. Locks refuse no put; the job that holds the member keeps
//         it. The reply holds the options at 10 and the new stamp at 14 (an empty LL field
//         when a put rule of the fault plan says so).
//         A nonzero u16 code after the end record abandons the put: nothing is stored and the
//         reply carries that code.
//   {1,4} file information: u32 selector, byte mode, LL name. The reply holds the selector at
//         10 and the items from 14; for a missing member (295) the source file's own.
//   {1,5} list: u32 options, LL text "LIB/FILE(PATTERN)" (PATTERN: a name, a prefix and '*',
//         or *ALL), optionally followed by MBRTYPE(types) and FLDNAME(pattern). The reply holds
//         the options with 0x00100000 at 10; then one record of items per member, or with
//         FLDNAME one field description per field of the file's record (a database file's
//         declared fields, database_fields.h); then an empty record.
//         302 (with the records that follow, none) when nothing matches.
//   {1,8} list: u32 options, LL text, two u32, an LL field, which the reply returns at 10; the
//         records as for {1,5}.
//   {0x80,1} field list: 45 bytes: NUL-terminated names of file, library, record format and
//         field (or *ALL) in 11-byte rooms, a flag byte. The reply holds the 454-byte record
//         description at 10; then one record per field: u16 length, digits, decimal positions,
//         the name in 10 bytes and its description; then an empty record.
//   {0x80,3} database-file list: 36 bytes: NUL-terminated file pattern, library and a third
//         name in 11-byte rooms, three flag bytes. The reply holds the 36-byte list head at 10;
//         then per source file its name and library (10 bytes each) and description (50); then
//         an empty record. 473 (with the list head) when nothing matches.
//   {0x80,6} LL name, u32, 14 bytes; then 22-byte records as data; the reply holds the
//         number of data records as u32 at 10. (A STRMERL job answers the request and each
//         following record of 22 bytes with the reply as it stands: strmerl_job.h.)
//   {1,6}, {1,7}, {1,9}, {1,10}, {1,11} member services: host_job_members.cpp.
//   {1,12}, {5,1} lists of the project manager and of other host kinds: project_manager.h.
//   {2,2}, {2,3} host commands, run in the job (host_job_commands.h) with the commands of the
//         host's program registry.
//   {2,5} message text: host_job_messages.cpp (host_job_answers.h).
//   {0x80,2}, {0x80,4}, {0x80,5}, {0x80,7}, {0x80,8}, {0x80,10} language services:
//         host_job_language.h.
//   {2,7} encoding elements: u32 CCSID, u32, u32 count. The reply record holds from offset 8 the
//         count and encoding scheme (u32), 128 element bytes and the 12-byte feedback (an unknown
//         CCSID: class 1, code 2) of QTQGESP (ccsid_programs.h); 156 bytes.
// Missing library, file or member: 287, 291 or 295. Any other request, one that cannot be
// parsed and one the job cannot carry out (a member that cannot be read or written back) is
// answered by a reply of status 7 alone and changes nothing.
//
// Thread safe: the job's requests may come on any thread, and a fault may be set from another.

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "hostsim/model/host_job.h"
#include "hostsim/model/host_model.h"
#include "hostsim/programs/host_programs.h"
#include "hostsim/requests/job_answer.h"
#include "hostsim/requests/language_settings.h"
#include "hostsim/requests/put_records.h"

namespace merl::hostsim {

enum class RequestExtent {
  kWhole,      // to be answered now (also a request that cannot be parsed)
  kMoreData,   // a put whose records have not reached their end record yet
  kUntilRead,  // its data go on until the client reads the answer
};

// What to do wrong in the next answer, for tests of the client's error paths.
enum class AnswerFault {
  kNone,
  kBusy,              // a reply of status 3 alone; the request is not carried out
  kShortReply,        // the reply record cut to 6 bytes
  kHeaderOnly,        // the reply record cut to its 10-byte header
  kCutOff,            // the answer's last record left out
  kDataCut,           // the reply record's last 4 bytes left out (when it holds more than 14)
  kNoMemberWithData,  // the reply's return code made 295, its data left as they are
  kNoSession,         // a reply with code 32668 alone; the request is not carried out
  kLongText,          // the LL string at 10 of the reply record (an answer text, an echo)
                      // lengthened with blanks to kLongTextLength bytes
};
inline constexpr std::size_t kLongTextLength = 5000;

// HostJobRequests::extentOf of a request whose data come in parts, each part looked at once: a
// put of many records costs time in proportion to its size, not to its size squared.
class RequestExtentScan {
 public:
  explicit RequestExtentScan(std::span<const std::uint8_t> request);
  // Adds the next part of the data; the extent of the request with every part so far.
  RequestExtent add(std::span<const std::uint8_t> data);

 private:
  // Passes over the put's records in `bytes`, up to their end record.
  void scanRecords(std::span<const std::uint8_t> bytes);

  RequestExtent extent_ = RequestExtent::kWhole;
  std::size_t skip_ = 0;  // bytes of the current record still to pass
  int high_ = -1;         // the first byte of a length word when only it has come, else -1
};

// A put ({1,3}) whose records are parsed as its data come, so that the job never holds its
// upload whole: made by HostJobRequests::startPut, given the data, then answered by
// HostJobRequests::answerTaken. A put that turns out malformed is answered as every malformed
// request is, once its data have come to their end.
class PutStream {
 public:
  // Takes the next part of the put's data.
  void add(std::span<const std::uint8_t> data);
  // RequestExtent::kMoreData until the put's end record has come.
  RequestExtent extent() const { return extent_; }
  // The put's request message, up to its records.
  std::span<const std::uint8_t> request() const { return request_; }

 private:
  friend class HostJobRequests;
  PutStream(std::vector<std::uint8_t> request, PutRecords records, RequestExtentScan scan)
      : request_(std::move(request)), records_(std::move(records)), scan_(std::move(scan)) {}

  std::vector<std::uint8_t> request_;
  PutRecords records_;
  RequestExtentScan scan_;
  RequestExtent extent_ = RequestExtent::kMoreData;
  bool malformed_ = false;  // the records could not be parsed; the rest is only scanned
};

class HostJobRequests {
 public:
  // The job's requests act on `model` and run host commands through `programs` (null: the
  // standard commands, standardPrograms()); both must outlive this object.
  HostJobRequests(HostModel& model, Job job, const HostPrograms* programs = nullptr);

  // Whether `request` (the bytes of the request message) and `data` (what later messages
  // brought) make a whole request.
  static RequestExtent extentOf(std::span<const std::uint8_t> request,
                                std::span<const std::uint8_t> data);

  // Carries out the request and answers it; the records are handed out one at a time.
  std::vector<AnswerRecord> answer(std::span<const std::uint8_t> request,
                                   std::span<const std::uint8_t> data = {});
  // The same answer, of which a member read's records are made only as each is taken; `data`
  // are the request's data in pieces, one after the other, so that an upload is never joined.
  JobAnswer answerTaken(std::span<const std::uint8_t> request,
                        std::span<const std::span<const std::uint8_t>> data = {});

  // A put of `request` (the bytes of its request message so far, its head whole) whose records
  // are to come as they arrive; nullopt when `request` is no put or its head cannot be parsed.
  // The records that `request` holds after its head are taken at once.
  std::optional<PutStream> startPut(std::span<const std::uint8_t> request) const;
  // Answers the put once its extent is whole, as answerTaken answers a put given whole.
  JobAnswer answerTaken(PutStream&& put);

  // Applies to the next answer only.
  void failNextAnswer(AnswerFault fault);

  // How the language services are answered from now on (host_job_language.h).
  void setLanguageSettings(LanguageSettings settings);

  // The job as it stands (commands may have changed it).
  Job job() const;

 private:
  // Carries out `request` by `carry` (a JobAnswer of the JobRequest), with the fault set for the
  // next answer and the language settings applied.
  template <typename Carry>
  JobAnswer answerWith(std::span<const std::uint8_t> request, Carry carry);

  HostModel& model_;
  const HostPrograms& programs_;
  mutable std::mutex jobMutex_;  // guards job_; held while a request is carried out
  Job job_;
  LanguageSettings language_;  // guarded by jobMutex_
  std::mutex faultMutex_;  // guards fault_
  AnswerFault fault_ = AnswerFault::kNone;
};

// The host's standard programs and commands (system programs, CCSID programs, job commands), for
// jobs that run without a host of their own.
const HostPrograms& standardPrograms();

}  // namespace merl::hostsim
