#pragma once
// The member services of the workstation itself (the server null, "", "LOCAL" or "local"): the
// member is a workstation file.

#include <cstdint>

#include "request/ktxcreq.h"

namespace merl::request {

// `stamp` (may be null) receives the file's date and time; nothing is locked.
std::uint16_t localLock(const char* file, MemberStamp* stamp, std::uint32_t options);
std::uint16_t localGetFileInfo(const char* file, std::uint32_t selector, char* target,
                               std::uint16_t length);
std::uint16_t localSetFileInfo(const char* file, const char* values, std::uint32_t selector);
std::uint16_t localGetDateTime(const char* names, AdeDateTimeEntry* target, std::uint32_t options);
std::uint16_t localSetDateTime(const char* names, std::uint32_t options, std::uint16_t* codes,
                               AdeDateTime dateTime);

}  // namespace merl::request
