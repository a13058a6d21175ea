#pragma once
// The logon blocks this process made (signon.h), kept so that their passwords are wiped however
// the process ends: at its normal end (a static destructor), through wipeLogonBlocks in a program
// that ends with _exit, and on SIGINT, SIGTERM and SIGHUP, whose handler wipes the password fields
// and then lets the signal take the effect it had before (by default, the end of the process).
// A signal that is ignored stays ignored: the process goes on, and so do its blocks.
//
// The record is a fixed array of atomic pointers to the blocks' mapped bytes, which the handler
// reads without a lock or an allocation. A child made by fork() alone shares its parent's blocks:
// it never wipes them.

#include <cstddef>

#include "request/ktxcreq_api.h"

namespace merl::request {

// A logon block: the password (at most 10 characters and a NUL), then the current library.
inline constexpr std::size_t kLogonFieldLength = 11;
inline constexpr std::size_t kLogonBlockSize = 2 * kLogonFieldLength;

// Records the data of a logon block this process made; the first record of a process installs
// the signal handlers. False when the record is full: the caller frees the block unused.
bool recordLogonBlock(char* block);

// Tells that a password was written into a block this process made. When the process is already
// ending (a signal came, or wipeLogonBlocks ran), the password is wiped at once: the wipe of the
// recorded blocks may have come before the write.
void passwordWritten(char* block);

// Wipes the password of every recorded block and frees the blocks. For a program that ends with
// _exit; the normal end of the process runs it too. A password written later into a block of this
// process is wiped at once (passwordWritten). Thread-safe.
KTXCREQ_API void wipeLogonBlocks();

}  // namespace merl::request
