#pragma once
// The lines LIST prints for the records of a field list: per field its name, and as the option
// keywords ask its data type (TYPE), its length (LENGTH) and its description (DESC). The parts
// of a concatenated field (consecutive records of one name, each marked as a part) make one
// line, "CONCAT(" with the names of the parts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace merl::console {

// What the lines show of one field record, as VDERead delivers it (numbers little-endian).
struct FieldRecord {
  std::string name;                // offset 0, at most 11 bytes
  std::string partOf;              // 11: the field of the concatenation this record is a part of
  char precision = 0;              // 22: "D" double
  std::string description;         // 23, up to offset 74
  std::int16_t length = 0;         // 74
  std::int16_t decimals = 0;       // 76
  std::int16_t type = 0;           // 78: the data-type number
  bool concatenationPart = false;  // 99, bit 0x80
  char letter = 0;                 // 105: "H" hexadecimal; for DBCS the kind of its data
};

// The record at the start of `bytes`; bytes it does not reach read as zero.
FieldRecord parseFieldRecord(std::span<const char> bytes);

class FieldLines {
 public:
  // The option bits of the request flags: TYPE 0x08000000, LENGTH 0x20000000, DESC 0x02000000.
  explicit FieldLines(std::uint32_t flags) : flags_(flags) {}

  // The lines the record completes, in order (none while a concatenation goes on).
  std::vector<std::string> add(const FieldRecord& record);
  // The line of a concatenation still pending after the last record.
  std::optional<std::string> finish();

 private:
  struct Pending {
    std::string line;
    std::string concatenation;  // "CONCAT(A B)"
    int length = 0;             // the parts' lengths summed
  };
  // The field's name padded, then what the flags ask for: the type's name, the length text and
  // a blank, the description.
  std::string line(const std::string& name, int type, char letter, const std::string& lengthText,
                   const std::string& description) const;

  std::uint32_t flags_;
  std::optional<Pending> pending_;
  std::string previousName_;
};

}  // namespace merl::console
