#pragma once
// The load's check of a host member before it is opened: is the name valid, may the member be
// opened (for editing or only for reading), does it exist, and under which library the host found
// it.

#include <optional>

#include "editor/editor_calls.h"
#include "editor/load_values.h"

namespace merl::extension {

// Checks values.workingName (LIB/FILE(MBR)) on values.system. Nothing when the load goes on, with
// what the host answered taken over: `browse` (set by an answer that allows reading only),
// `forcedBrowse`, `seqNum` (cleared for a member without sequence numbers), `downloadWanted`
// (cleared for a member that will be created) and the working name (the library the host found
// the member in). Else the load's result, -6, after a message.
std::optional<int> checkHostMember(EditorHandle editor, LoadValues& values);

}  // namespace merl::extension
