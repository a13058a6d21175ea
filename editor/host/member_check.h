#pragma once
// The host's check of a member: the split of its qualified name, the check itself, the names a
// message about the check's answer shows, and the load's use of them before a member is opened
// (is the name valid, may the member be opened for editing or only for reading, does it exist,
// and under which library the host found it).

#include <cstdint>
#include <optional>
#include <string>

#include "editor/editor_calls.h"
#include "editor/load/load_values.h"
#include "request/ktxcreq.h"

namespace merl::extension {

// The three names of LIB/FILE(MBR), as the user wrote them.
struct MemberNameParts {
  std::string library, file, member;
};
// The parts of a valid host member name on `system`; nothing when the name is not valid.
std::optional<MemberNameParts> splitMemberName(const std::string& system, const std::string& name);

// The check kinds and access values that the commands ask for.
inline constexpr std::uint16_t kCheckMemberKind = 2;
inline constexpr std::uint16_t kCheckCreateKind = 5;
inline constexpr std::uint16_t kEditAccess = 12;
inline constexpr std::uint16_t kBrowseAccess = 2;
// Asks the host about `name` (LIB/FILE(MBR)) on `system`; `answer` is cleared first and holds
// the host's answer. The host's code.
std::uint16_t checkMember(const std::string& system, const std::string& name, std::uint16_t kind,
                          std::uint16_t access, CHKOUT& answer);
// The answer names the member as found, and the member has no sequence numbers.
bool withoutSequenceNumbers(const CHKOUT& answer);

// The names a message about a check's answer may show.
struct CheckedNames {
  std::string system, library, file, member;
};
// The insert of the message for a check's answer: the system for 287 and 32751, the library for
// 288, the file for 291, 292, 295 and 298, the member for 303; nothing for any other answer.
std::optional<std::string> checkMessageInsert(std::uint16_t answer, const CheckedNames& names);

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
