#include "hostsim/requests/job_answer.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "hostsim/base/host_text.h"
#include "hostsim/base/run_length.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {

MemberRecordForm::MemberRecordForm(bool numbered, bool coded, std::uint32_t ccsid)
    : numbered(numbered), coded(coded), ccsid(ccsid), digits(fromUtf8("0123456789", ccsid)) {}

AnswerRecord memberAnswerRecord(const SourceRecordView& record, const MemberRecordForm& form) {
  std::vector<std::uint8_t> bytes;
  if (form.numbered) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%06u%06u", record.sequence, record.date);
    // Digits are one byte each in the host's CCSIDs: converted through the table.
    if (form.digits.size() == 10) {
      for (int i = 0; i < n; ++i)
        bytes.push_back(form.digits[static_cast<std::size_t>(text[i] - '0')]);
    } else {
      bytes = fromUtf8(text, form.ccsid);
    }
  }
  bytes.insert(bytes.end(), record.data.begin(), record.data.end());
  if (form.coded) bytes = runLengthCode(bytes);
  // A stored record holds at most kMaxRecordLength bytes, which code into at most twice as
  // many, below the end marker.
  AnswerRecord out(2 + bytes.size());
  putU16BE(out.data(), static_cast<std::uint16_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), out.begin() + 2);
  return out;
}

JobAnswer::JobAnswer(std::vector<AnswerRecord> head, std::shared_ptr<const SourceRecords> member,
                     MemberRecordForm form, std::vector<AnswerRecord> tail)
    : held_(std::move(head)),
      memberAt_(held_.size()),
      member_(std::move(member)),
      memberCount_(member_->size()),
      form_(std::move(form)) {
  held_.insert(held_.end(), std::make_move_iterator(tail.begin()),
               std::make_move_iterator(tail.end()));
}

AnswerRecord JobAnswer::operator[](std::size_t i) const {
  if (i < memberAt_) return held_[i];
  if (i < memberAt_ + memberCount_) return memberAnswerRecord(member_->view(i - memberAt_), form_);
  return held_[i - memberCount_];
}

void JobAnswer::pop_back() {
  if (held_.size() > memberAt_)
    held_.pop_back();
  else if (memberCount_ > 0)
    --memberCount_;
  else
    held_.pop_back();
  memberAt_ = std::min(memberAt_, held_.size());
}

std::vector<AnswerRecord> JobAnswer::records() const {
  std::vector<AnswerRecord> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
  return out;
}

}  // namespace merl::hostsim
