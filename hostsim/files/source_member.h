#pragma once
// Source members of the simulated host: records of a 6-digit sequence number, a 6-digit date and
// the data, kept byte for byte in the host CCSID; and the text form in which the data directory
// holds a member, one record a line:
//
//   SSSSSSDDDDDDdata     a line that begins with 12 digits: sequence number, date (YYMMDD), data;
//                        in the data, \\ \n \r stand for a backslash, a line feed and a carriage
//                        return, and \xHH for a host byte that has no character of its own
//   data                 any other line is data alone, taken as it stands; it is numbered 1.00
//                        after the record before it and dated 000000
//
// Lines are UTF-8, converted to and from the host CCSID; one '\r' at a line's end is dropped.
// The host writes every record in the first form, so that whatever a client stored comes back
// exactly.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/files/source_records.h"

namespace merl::hostsim {

inline constexpr std::uint32_t kMaxSequence = 999999;

// The sequence number of a record the host numbers after one numbered `previous` (0 before the
// first record): 1.00 higher, or 0.01 higher where that would pass 9999.99, which stays the
// last number.
std::uint32_t followingSequence(std::uint32_t previous);

struct MemberInfo {
  std::string name;          // upper case
  std::string type;          // upper case; empty when the member has none
  std::string text;          // its description
  std::int64_t changed = 0;  // the last change, seconds since the epoch
  bool readOnly = false;     // its source file's source.conf marks it "readonly NAME"
};

// A member as it stands: its records are shared with the host's own copy (never null), which a
// change replaces rather than alters, so that a reader holds no copy of its own.
struct SourceMember {
  MemberInfo info;
  std::shared_ptr<const SourceRecords> records;
};

// The member's stamp: its last change as 14 digits YYYYMMDDHHMMSS (UTC). Each change moves the
// change time on by at least a second, so every change makes a new stamp.
std::string memberStamp(std::int64_t changed);

// The records of a member file's text in the host CCSID `ccsid`. Throws std::invalid_argument
// for a CCSID the host does not serve.
std::vector<SourceRecord> readMemberRecords(std::string_view text, std::uint32_t ccsid);

// The member file's text of the records; every record in the numbered form.
std::string writeMemberRecords(const std::vector<SourceRecord>& records, std::uint32_t ccsid);

// The records of a member file, read a piece at a time: the file's text is never held whole.
// Throws std::runtime_error when the file cannot be read, and like readMemberRecords.
SourceRecords readMemberFile(const std::filesystem::path& file, std::uint32_t ccsid);

// Writes the records as a member file's text, a piece at a time, as writeAtomically writes
// (data_files.h), and throws as it does.
void writeMemberFile(const std::filesystem::path& file, const SourceRecords& records,
                     std::uint32_t ccsid, std::optional<std::int64_t> modified);

}  // namespace merl::hostsim
