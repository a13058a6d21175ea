#pragma once
// The origin of a local copy of a host member, kept as attributes of the local file:
// ".SEQNUM" ("OFF" when the member was fetched without sequence numbers, else "600"),
// ".HOSTNETNAME" (the server), ".WHEREFROM" (the member's host text, upper-cased) and, unless the
// copy was fetched in binary, ".WHENFROM" (the member's stamp, see common/when_from_stamp.h).

#include <cstdint>
#include <optional>
#include <string>

#include "common/when_from_stamp.h"

namespace merl::console {

inline constexpr std::uint32_t kNoSequenceNumbers = 0x400;  // BATCH, EDITOR, NOTAG
inline constexpr std::uint32_t kBinaryTransfer = 0x200;     // BINARY, CONTAINER, INACTIVE, NOEXEC

// Stores the attributes on the file (its full name); the attribute store's code (0 stored).
std::uint16_t setLocalFileAttributes(const std::string& server, std::uint32_t flags,
                                     const std::string& fullPath, const std::string& hostText,
                                     const StampBytes& stamp);

// Why setLocalFileAttributes answered `rc`, in words that follow "could not be recorded: ": the
// settings store's own reason where opening the store meets it again.
std::string attributesFailure(std::uint16_t rc);

// One attribute of the file read as text with room for `room` bytes (its terminating zero
// included); nullopt when it cannot be read. A missing attribute reads as empty.
std::optional<std::string> readTextAttribute(const std::string& fullPath, const char* name,
                                             std::uint16_t room);

// The stamp kept in ".WHENFROM"; nullopt when none can be had.
std::optional<StampBytes> readWhenFrom(const std::string& fullPath);

}  // namespace merl::console
