#pragma once
// The daemon's handle blocks: named shared-memory blocks of the request library's kind (an 8-byte
// header {mapping handle token, creator process id}, then the data) whose data is a window handle
// in decimal and a zero byte.
//
// Whether a block exists is asked of the request library (VDEGetNamedSharedMem): a block whose
// maker has ended does not count. Reading its text and making it go through the named-object
// layer directly, because the daemon needs two things that the request library's calls do not
// tell: the mapped size, so that a text without its zero byte is never read past the block, and
// whether the block existed before, so that of two daemons starting together only one publishes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/daemon_blocks.h"

namespace merl::daemon {

inline constexpr char kHandleBlockPrefix[] = "/SHAREMEM/MERLDaemon/";
inline constexpr const char* kUniqueHandleBlock = daemonblocks::kDaemonHandleBlock;
// Held by the normal daemon from the moment it decides to be the one until it ends (its text is
// the process id): of daemons starting together only the first goes on to its port and window.
// No server name (upper case) can give a one-server daemon's block this name.
inline constexpr char kStartClaimBlock[] = "/SHAREMEM/MERLDaemon/Starting";

// True when a block of that name exists and its maker runs (it is opened and released again).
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
// this process, unless it is withdrawn. Main thread only, as withdrawHandleBlock().
PublishResult publishHandleBlock(const std::string& name, const std::string& text);

// Gives up the block `name` that this process published, so that it goes (its file with it) once
// no other process holds a view of it. A block this process did not publish is left alone.
void withdrawHandleBlock(const std::string& name);

}  // namespace merl::daemon
