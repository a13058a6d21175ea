#include "hostsim/requests/put_records.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>

#include "hostsim/base/host_text.h"
#include "hostsim/base/record_reader.h"
#include "hostsim/base/run_length.h"
#include "hostsim/files/record_file.h"
#include "hostsim/requests/host_job_answers.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

constexpr std::uint16_t kEndOfRecords = 0xFFFF;
constexpr std::size_t kLengthWord = 2;
constexpr std::size_t kNumberDigits = 12;  // sequence number and date of a record
constexpr std::size_t kAbandonCode = 2;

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

// The bytes of the record that `bytes` begin with (at least its length word): its length word
// and its data, or the end record's length word alone.
std::size_t wholeSize(std::span<const std::uint8_t> bytes) {
  const std::size_t length = getU16BE(bytes.data());
  return length == kEndOfRecords ? kLengthWord : kLengthWord + length;
}

bool holdsWhole(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kLengthWord && bytes.size() >= wholeSize(bytes);
}

}  // namespace

PutRecords::PutRecords(std::uint32_t options, std::uint32_t ccsid, std::int64_t now,
                       std::size_t offset)
    : now_(now),
      numbered_(!(options & kOptionDataOnly)),
      coded_((options & kOptionRunLength) && !(options & kOptionBinary)),
      date_(dateOf(now)),
      digits_(fromUtf8("0123456789", ccsid)),
      offset_(offset) {}

void PutRecords::fail(const std::string& text) const {
  throw MalformedRecord(text + " at offset " + std::to_string(offset_));
}

void PutRecords::add(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (ended_) {
      if (trailer_.size() + bytes.size() > kAbandonCode) fail("bytes after the end record");
      trailer_.insert(trailer_.end(), bytes.begin(), bytes.end());
      offset_ += bytes.size();
      return;
    }
    // A record that lies whole in the piece is taken where it stands; one that does not is
    // gathered first, its length word before the rest.
    const bool gathering = !partial_.empty() || !holdsWhole(bytes);
    if (gathering) {
      const std::size_t wanted = partial_.size() < kLengthWord ? kLengthWord : wholeSize(partial_);
      const std::size_t taken = std::min(bytes.size(), wanted - partial_.size());
      partial_.insert(partial_.end(), bytes.begin(), bytes.begin() + static_cast<long>(taken));
      bytes = bytes.subspan(taken);
      offset_ += taken;
      if (!holdsWhole(partial_)) continue;
    }
    const std::span<const std::uint8_t> whole =
        gathering ? std::span<const std::uint8_t>(partial_) : bytes.first(wholeSize(bytes));
    if (whole.size() == kLengthWord && getU16BE(whole.data()) == kEndOfRecords)
      ended_ = true;
    else
      record(whole.subspan(kLengthWord));
    if (gathering) {
      partial_.clear();
    } else {
      bytes = bytes.subspan(whole.size());
      offset_ += whole.size();
    }
  }
}

void PutRecords::record(std::span<const std::uint8_t> bytes) {
  std::optional<std::vector<std::uint8_t>> expanded;
  if (coded_) {
    expanded = runLengthExpand(bytes, kMaxRecordLength);
    if (!expanded) fail("run-length coded record not valid or too long");
    bytes = *expanded;
  } else if (bytes.size() > kMaxRecordLength) {
    fail("record of " + std::to_string(bytes.size()) + " bytes too long");
  }
  const auto sequence = numbered_ && bytes.size() >= kNumberDigits
                            ? digitsValue(bytes.first(6), digits_)
                            : std::nullopt;
  const auto date = sequence ? digitsValue(bytes.subspan(6, 6), digits_) : std::nullopt;
  if (sequence && date) {
    sequence_ = *sequence;
    records_.add(*sequence, *date, bytes.subspan(kNumberDigits));
  } else {
    sequence_ = followingSequence(sequence_);
    records_.add(sequence_, date_, bytes);
  }
}

std::uint16_t PutRecords::finish() const {
  if (!ended_) fail("the records end before their end record");
  if (trailer_.empty()) return 0;
  if (trailer_.size() != kAbandonCode) fail("abandon code cut off");
  return getU16BE(trailer_.data());
}

}  // namespace merl::hostsim
