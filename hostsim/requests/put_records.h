#pragma once
// The records of a member put as they come, in pieces of any size: each record (u16 length and
// its bytes; run-length coded when the put's options say so) becomes a member record once it is
// whole, so that a put holds its member once and at most one record besides. After the end
// record FF FF a client that could not read its file to the end puts a u16 code; nothing else
// may follow. A record whose 12 first bytes are digits keeps them as its sequence number and
// date (unless the put is of data only); any other is numbered after the one before it and
// dated with the day of the put.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "hostsim/files/source_records.h"

namespace merl::hostsim {

class PutRecords {
 public:
  // `options` are the put's, `ccsid` the job's, `now` the time of the put; `offset` is where the
  // records begin in the request (for messages only).
  PutRecords(std::uint32_t options, std::uint32_t ccsid, std::int64_t now, std::size_t offset);

  // Takes the next piece of the records. Throws MalformedRecord for a record that is too long
  // or not validly coded, and for bytes after the end that are not one code.
  void add(std::span<const std::uint8_t> bytes);
  // After the last piece: the code that abandons the put, 0 when none. Throws MalformedRecord
  // when the records did not reach their end or the code was cut off.
  std::uint16_t finish() const;
  SourceRecords take() { return std::move(records_); }
  // The time of the put.
  std::int64_t now() const { return now_; }

 private:
  // Takes one whole record (its bytes, without the length).
  void record(std::span<const std::uint8_t> bytes);
  [[noreturn]] void fail(const std::string& text) const;

  std::int64_t now_;
  bool numbered_;
  bool coded_;
  std::uint32_t date_;                 // of the records the put numbers
  std::vector<std::uint8_t> digits_;   // 0 to 9 in the job's CCSID
  std::size_t offset_;                 // of the next byte in the request
  std::vector<std::uint8_t> partial_;  // a record (with its length) not yet whole
  bool ended_ = false;
  std::vector<std::uint8_t> trailer_;  // what came after the end record
  std::uint32_t sequence_ = 0;         // of the last record
  SourceRecords records_;
};

}  // namespace merl::hostsim
