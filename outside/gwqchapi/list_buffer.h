#pragma once
// The caller's list buffer of RmtList: u32 size at 0, u32 text bytes at 4, u32 names written at
// 8, u32 names in the list at 12 (each in the workstation's order), the text from 32 on.

#include <cstddef>
#include <string>
#include <vector>

namespace merl::gwqchapi {

inline constexpr std::size_t kListTextOffset = 32;

// Writes whole names from kListTextOffset on, never past `size` (at least kListTextOffset):
// with `width` 0 one blank between names, else each blank-padded or cut to `width`. A NUL
// follows when there is room. Fills in the header's counts.
void writeList(unsigned char* buffer, std::size_t size, const std::vector<std::string>& names,
               std::size_t width);

}  // namespace merl::gwqchapi
