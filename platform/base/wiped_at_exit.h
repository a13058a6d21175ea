#pragma once
// Secret bytes that this process holds in shared memory (passwords in named blocks that other
// processes read), recorded so that they are wiped however the process ends: at its normal end (a
// static destructor), through wipeAllRecordedBytes in a program that ends with _exit, and on
// SIGINT, SIGTERM and SIGHUP when the signal ends the process. The first record installs a handler
// for each of these signals in front of the action it had:
// - the default (it ends the process): the handler wipes the bytes, then the default takes effect;
// - a handler of the program's own: it is called with its own mask and flags, as the kernel would
//   have called it, and nothing is wiped, since it may return and the process go on with its
//   secrets; the bytes are wiped when it ends the process by the default (it puts the default
//   back and raises the signal again), at the normal end, or by wipeAllRecordedBytes before _exit;
// - ignored: the signal stays ignored, and the bytes stay.
// A handler that the program installs after the first record replaces the wipe for that signal.
//
// The record is a fixed array of slots that the handler reads without a lock or an allocation.
// Each range is wiped by whoever takes it out of the record, so nothing writes into bytes that
// their owner has unmapped: an owner takes its range out (wipeRecordedBytes) before it unmaps it.
// A child made by fork() shares its parent's blocks, and the parent wipes them: the child never
// does. Its first record drops the ranges it inherited, and it owns only what it records itself.
//
// Each shared library that links this code holds a record and handlers of its own; their handlers
// chain, so a signal that ends the process wipes every library's bytes.

#include <cstddef>

namespace merl {

// Runs after the wipe of a range at the normal end or in wipeAllRecordedBytes, never in a signal
// handler: frees the memory that held the bytes.
using ReleaseWipedBytes = void (*)(void* address);

// Records `length` bytes at `address`, which must stay mapped until they are taken out of the
// record; the first record of a process installs the signal handlers. `release` may be null.
// False when the record is full: the caller must not put a secret there.
bool recordWipedBytes(void* address, std::size_t length, ReleaseWipedBytes release = nullptr);

// Tells that a secret was written into the `length` bytes at `address`. When the process is
// already ending (a signal ends it, or wipeAllRecordedBytes ran), they are wiped at once: the wipe
// of the recorded bytes may have come before the write.
void wipedBytesWritten(void* address, std::size_t length);

// Wipes the bytes recorded at `address` and takes them out of the record, without their release.
// False when they were not recorded (or the end of the process took and wiped them already).
bool wipeRecordedBytes(void* address);

// Wipes every recorded range, takes it out of the record and runs its release. For a program that
// ends with _exit; the normal end of the process runs it too. Bytes written later are wiped at
// once (wipedBytesWritten). Thread-safe.
void wipeAllRecordedBytes();

}  // namespace merl
