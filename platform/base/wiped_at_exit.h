#pragma once
// Secret bytes that this process holds in shared memory (passwords in named blocks that other
// processes read), recorded so that they are wiped however the process ends: at its normal end (a
// static destructor), through wipeAllRecordedBytes in a program that ends with _exit, and on
// SIGINT, SIGTERM and SIGHUP, whose handler wipes them and then lets the signal take the effect it
// had before (by default, the end of the process). A signal that is ignored stays ignored: the
// process goes on, and so do its bytes.
//
// The record is a fixed array of slots that the handler reads without a lock or an allocation.
// Each range is wiped by whoever takes it out of the record, so nothing writes into bytes that
// their owner has unmapped: an owner takes its range out (wipeRecordedBytes) before it unmaps it.
// A child made by fork() alone shares its parent's blocks: it never wipes them.
//
// Each shared library that links this code holds a record and handlers of its own; their handlers
// chain, so a signal wipes every library's bytes.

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
// already ending (a signal came, or wipeAllRecordedBytes ran), they are wiped at once: the wipe of
// the recorded bytes may have come before the write.
void wipedBytesWritten(void* address, std::size_t length);

// Wipes the bytes recorded at `address` and takes them out of the record, without their release.
// False when they were not recorded (or the end of the process took and wiped them already).
bool wipeRecordedBytes(void* address);

// Wipes every recorded range, takes it out of the record and runs its release. For a program that
// ends with _exit; the normal end of the process runs it too. Bytes written later are wiped at
// once (wipedBytesWritten). Thread-safe.
void wipeAllRecordedBytes();

}  // namespace merl
