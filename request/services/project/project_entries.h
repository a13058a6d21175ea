#pragma once
// The lines of the project manager's outfiles cut into ProjectEntry and GroupEntry records
// (request/ktxcreq.h): the columns of each field, and the filling of an entry from a line.

#include <cstddef>
#include <string_view>

namespace merl::request {

// The columns a line holds: QRYPRJ's lines up to column 118, PRTPRJ's up to column 300.
inline constexpr std::size_t kProjectLineLength = 119;
inline constexpr std::size_t kGroupLineLength = 301;
// The column of the group name in PRTPRJ's lines, which a group filter tests.
inline constexpr std::size_t kGroupNameColumn = 120;

// Fill the fields of the entry (a ProjectEntry or GroupEntry) from `line`, which must hold
// kProjectLineLength or kGroupLineLength characters; bytes of the entry that no field covers are
// left as they are. A group's mark is 1 when its column holds `mark` (NUL: never).
void fillProjectEntry(std::string_view line, void* entry, char mark);
void fillGroupEntry(std::string_view line, void* entry, char mark);

}  // namespace merl::request
