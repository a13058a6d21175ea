#pragma once
// The claim on a socket file in the object directory (named_object_dir.h): a named object of kind
// kSocketGuard that the socket's owner holds for as long as it serves the socket. A socket file
// cannot carry a lock itself; its guard proves whose socket it is and whether that owner still
// lives. When the guard is found abandoned (its holders died), the clean-up of named objects
// removes the socket it names together with it, so that a killed process leaves no socket behind.
//
//   std::error_code ec;
//   ObjectFile guard = claimSocketName(".window-1234", ec);   // EADDRINUSE: a live owner has it
//   bind(...);     // the socket ".window-1234" in guard.folder()
//   ...
//   unlinkat(...); // the socket goes first,
//   guard.close(); // then the claim

#include <span>
#include <string_view>
#include <system_error>

#include "platform/named/named_object_file.h"

namespace merl::named {

// Claims the file name `socketName` of the object directory for a socket of this process. The
// name must start with '.' (so that it never meets an object's file) and hold no '/'. The guard
// is the object of that same name, made new: a name that a live process holds (or that names an
// object of another kind) fails with EADDRINUSE, a malformed name with EINVAL. While the caller
// holds the guard, a socket file of that name in the guard's folder is its own or a leftover of a
// dead owner.
ObjectFile claimSocketName(std::string_view socketName, std::error_code& ec);

// For the clean-up, with the abandoned guard's payload in hand and its lock held: removes from
// `folder` the socket file that the payload names, when it is a socket of the effective user.
void removeGuardedSocket(const ObjectFolder& folder, std::span<const std::byte> payload);

}  // namespace merl::named
