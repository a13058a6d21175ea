#pragma once
// The fields a database file declares in its file.conf (record_file.h), one line each:
//
//   field NAME TYPE LENGTH DECIMALS [part-of=FIELD] [letter=X] [precision=X] [TEXT ...]
//
// TYPE is the data-type number (0 binary, 1 float, 2 zoned, 3 packed, 4 characters, 5 pure
// double-byte, 6 double-byte, 7 double float, 8 hexadecimal, 9 unknown, 11 date, 12 time,
// 13 timestamp; larger numbers are taken as they are); part-of names the concatenated field that
// the field is one part of (the parts' lines follow one another; each part's description carries
// the concatenated field's name, and its own name as the part's); letter is the data-type letter
// ("H" hexadecimal, for double-byte fields the kind of their data); precision the precision letter
// of a float ("D" double). The words after the options are the field's text. A FLDNAME list of the
// file answers one field description per declared field (host_job_requests.h).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace merl::hostsim {

struct DeclaredField {
  std::string name;
  std::uint16_t type = 0;
  std::uint16_t length = 0;
  std::uint16_t decimals = 0;
  std::string partOf;  // empty: not part of a concatenation
  char letter = 0;     // 0: none
  char precision = 0;  // 0: none
  std::string text;
};

// The field of a "field" line's words (words[0] is "field"). Throws std::invalid_argument,
// saying why, for a line that makes no sense.
DeclaredField parseFieldDeclaration(const std::vector<std::string>& words);

// The fields the "field" lines of a file.conf declare, in their order. Throws std::runtime_error,
// naming the file and the line, for a file that cannot be read or a line that makes no sense.
std::vector<DeclaredField> readDeclaredFields(const std::filesystem::path& conf);

}  // namespace merl::hostsim
