#pragma once
// The splitting of decoded part records with NUL separators into PartInfoFields
// (request/ktxcreq.h), bounded by the record's decoded length.

#include <cstddef>
#include <cstdint>

struct PartInfoFields;

namespace merl::request {

// The list kinds of ADELIBIN's flags, in the order a kind is chosen.
inline constexpr std::uint32_t kProjectListKind = 0x800;
inline constexpr std::uint32_t kGroupListKind = 0x400;
inline constexpr std::uint32_t kPartListKind = 0x200;
inline constexpr std::uint32_t kPartInfoKind = 0x100;

// Fills the slots of `out` from the first `size` bytes of `record` as AdeLibGetPJMInfo does;
// a field without its NUL within those bytes ends the walk, leaving its slot and those after it
// null. A group's 3-character field is copied as far as it goes (at most 3 characters) and the
// walk goes on after its NUL. The bytes consumed; 0 for flags of no kind.
std::size_t splitPartFields(std::uint32_t listFlags, std::uint32_t mask, char* record,
                            std::size_t size, PartInfoFields* out);

}  // namespace merl::request
