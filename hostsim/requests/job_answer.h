#pragma once
// The answer of a host job's request as a sequence of records. Most answers hold their records;
// a member read's answer holds its head and its end record, and between them refers to the
// member's shared records and makes each answer record from one of them when it is taken, so
// that an answer never holds the member a second time however long it takes to go out.
// Not thread safe; the member's records are only read.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "hostsim/files/source_records.h"

namespace merl::hostsim {

using AnswerRecord = std::vector<std::uint8_t>;

// How a member's record goes into a member read's answer: u16 length, then the 12 digits of
// its sequence number and date (unless data only) and its data, run-length coded when asked.
struct MemberRecordForm {
  MemberRecordForm() = default;
  MemberRecordForm(bool numbered, bool coded, std::uint32_t ccsid);
  bool numbered = true;
  bool coded = false;
  std::uint32_t ccsid = 37;          // of the digits
  std::vector<std::uint8_t> digits;  // 0 to 9 in that CCSID
};

// The answer record of one member record.
AnswerRecord memberAnswerRecord(const SourceRecordView& record, const MemberRecordForm& form);

class JobAnswer {
 public:
  JobAnswer() = default;
  JobAnswer(std::vector<AnswerRecord> records) : held_(std::move(records)) {}  // NOLINT: implicit
  JobAnswer(std::initializer_list<AnswerRecord> records) : held_(records) {}
  // The records of `head`, one per record of `member` in `form`, then those of `tail`.
  JobAnswer(std::vector<AnswerRecord> head, std::shared_ptr<const SourceRecords> member,
            MemberRecordForm form, std::vector<AnswerRecord> tail);

  std::size_t size() const { return held_.size() + memberCount_; }
  bool empty() const { return size() == 0; }
  // Record i (below size()), made when it is a member's.
  AnswerRecord operator[](std::size_t i) const;
  // The first record, to be altered; it is never a member's.
  AnswerRecord& front() { return held_.front(); }
  // Leaves out the last record.
  void pop_back();
  void push_back(AnswerRecord record) { held_.push_back(std::move(record)); }
  // Every record, each made.
  std::vector<AnswerRecord> records() const;

 private:
  std::vector<AnswerRecord> held_;  // those before the member's records, then those after
  std::size_t memberAt_ = 0;        // where the member's records stand among held_
  std::shared_ptr<const SourceRecords> member_;
  std::size_t memberCount_ = 0;  // how many of them are answered
  MemberRecordForm form_;
};

}  // namespace merl::hostsim
