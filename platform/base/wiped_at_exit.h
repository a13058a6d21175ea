#pragma once
// Secret bytes that this process holds in shared memory (passwords in named blocks that other
// processes read), recorded so that they are wiped when the process ends.
//
// The process has one record and one signal handler, however many of its libraries hold this code
// (processWide): the first record installs the handler, for SIGINT, SIGTERM and SIGHUP, in front
// of the action each had then. So the order in which libraries record and other handlers are
// installed does not matter: a handler put in front of ours later that
// passes the signal on to the action before it reaches ours, which wipes every library's bytes.
//
// The bytes are wiped:
// - at the normal end of the process (exit, or a return from main: a static destructor);
// - by wipeAllRecordedBytes, which a program that ends with _exit calls first;
// - on one of the three signals that ends the process while ours is its handler: the default
//   action (ours wipes, then the default takes effect), and a handler of the program's own that
//   was in place at the first record and ends the process by the default (it puts the default
//   back and raises the signal again) while the signal is blocked in it, as it is unless the
//   handler was installed with SA_NODEFER. Ours calls such a handler with its own mask and flags,
//   as the kernel would have, and wipes once it returns with the default pending.
// They are not wiped:
// - when a handler of the program's own returns and the process goes on (it may still use them);
//   they are wiped at its end as above;
// - when a handler with SA_NODEFER raises the signal again under the default: the default ends
//   the process inside the handler, before ours can wipe (call wipeAllRecordedBytes first);
// - when the signal is ignored (it stays ignored), and for a signal whose handler the program
//   installs after the first record (it replaces ours, unless it passes the signal on to it);
// - when the process ends by _exit without wipeAllRecordedBytes, by exec, by SIGKILL, or by any
//   other signal (a crash, SIGQUIT, SIGABRT, SIGUSR1, ...).
//
// The record is a fixed array of slots that the handler reads without a lock or an allocation.
// Each range is wiped by whoever takes it out of the record, so nothing writes into bytes that
// their owner has unmapped: an owner takes its range out (wipeRecordedBytes) before it unmaps it.
// A child made by fork() shares its parent's blocks, and the parent wipes them: the child never
// does. Its first record drops the ranges it inherited, and it owns only what it records itself.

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
