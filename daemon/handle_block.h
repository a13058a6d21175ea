#pragma once
// The daemon's handle blocks: named shared-memory blocks whose data is a window handle in decimal
// and a zero byte. Each starts with the 8-byte header of the request library's named blocks
// {u32 mapping handle, u32 creator process id}; the data follows it.
//
// These three calls are the daemon's only use of named blocks here; they stand in for the request
// library's VDEGetNamedSharedMem, VDEAllocNamedSharedMem and VDEFreeNamedSharedMem, which bind
// here once that library offers them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace merl::daemon {

inline constexpr char kHandleBlockPrefix[] = "/SHAREMEM/MERLDaemon/";
inline constexpr char kUniqueHandleBlock[] = "/SHAREMEM/MERLDaemon/Unique";

// True when a block of that name exists (it is opened and released again).
bool handleBlockExists(const std::string& name);

// The block's data as text: up to its first zero byte, never past the end of the mapping; empty
// when the block does not exist.
std::string handleBlockText(const std::string& name);

// The window handles of a block's text: its blank-separated unsigned decimal numbers; a word that
// is not one, or names no possible handle (0, or above 32 bits), is left out.
std::vector<std::uint32_t> handlesOf(std::string_view text);

enum class PublishResult { kCreated, kExisted, kFailed };

// Makes the block with `text` and a zero byte as its data, unless a block of that name exists
// (then it is left as it is: another daemon published first). A created block lives as long as
// this process.
PublishResult publishHandleBlock(const std::string& name, const std::string& text);

}  // namespace merl::daemon
