#pragma once
// The check of a host member before a command works on it: is the name valid, may the member be
// opened (for editing or only for reading), does it exist, and under which library the host found
// it. The load runs the whole check; the insert shares its name split and its refusal table.

#include <cstdint>
#include <optional>
#include <string>

#include "editor/editor_calls.h"
#include "editor/load_values.h"

namespace merl::extension {

// A LIB/FILE(MBR) text split into its names, and the name the host is asked about: the same
// with the library "*LIBL" written "*ALLLIBL" (the whole library list).
struct CheckedMember {
  std::string library, file, member;
  std::string checkName;
};
// Nothing when the text is not a valid member name of the system.
std::optional<CheckedMember> checkedMember(const std::string& system, const std::string& text);

// The message insert of an object check's answer that refuses the member: the system for 287
// and 32751, the library for 288, the file for 291, 292 and 295, the checked name for 303;
// nothing for any other answer.
std::optional<std::string> refusalInsert(std::uint16_t answer, const std::string& system,
                                         const CheckedMember& name);

// LIB/FILE(MBR) of the names under which the host found the object, when the check's flags say
// its answer holds them.
std::optional<std::string> foundName(const CHKOUT& result);

// Checks values.workingName (LIB/FILE(MBR)) on values.system. Nothing when the load goes on, with
// what the host answered taken over: `browse` (set by an answer that allows reading only),
// `forcedBrowse`, `seqNum` (cleared for a member without sequence numbers), `downloadWanted`
// (cleared for a member that will be created) and the working name (the library the host found
// the member in). Else the load's result, -6, after a message.
std::optional<int> checkHostMember(EditorHandle editor, LoadValues& values);

}  // namespace merl::extension
