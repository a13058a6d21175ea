/* Named shared memory and the workstation daemon. One area of the client header
   request/ktxcreq.h. */
#ifndef MERL_KTXCREQ_DAEMON_H
#define MERL_KTXCREQ_DAEMON_H

#include "request/client/ktxcreq_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Named shared memory ----

   Blocks of shared memory that the processes of the user find by name (every name in use starts
   with "/SHAREMEM/"). Each carries an 8-byte header in front of the caller's bytes: u32 the
   maker's mapping handle token, u32 the maker's process id. The functions hand out and take the
   address just behind it. A block lives while its maker has not freed it or any process has a
   view of it; a process that ends frees what it held. */

/* Creates the block `name` with `size` zero bytes (or takes over the existing block of that name,
   bytes as they are), maps a view and writes the header with this process as the maker. The data
   address; null when the block cannot be made or mapped, or an existing block is smaller than
   `size`. */
KTXCREQ_API void* VDEAllocNamedSharedMem(const char* name, uint32_t size);

/* A view of the existing block `name`; the header is not changed. Null when no such block exists,
   its maker has ended, or it cannot be mapped. */
KTXCREQ_API void* VDEGetNamedSharedMem(const char* name);

/* Releases the view at `address` (from either function above), and in the block's maker the
   maker's handle too. Null does nothing. An address that is not a view of this process is
   logged (internal error report) and otherwise ignored. */
KTXCREQ_API void VDEFreeNamedSharedMem(void* address);

/* The header's handle token of the view at `address`, as stored (in any process); 0 for an
   address that is not a view of this process. */
KTXCREQ_API uint32_t VDESharedMID(const void* address);

/* ---- The daemon ----

   The workstation daemon KTXCTCPD serves the daemon-served servers; it runs while the block
   "/SHAREMEM/MERLDaemon/Unique" exists, which holds its window handle as decimal text. */

/* Starts the daemon when it does not run (the program KTXCTCPD from this program's directory,
   else along PATH; this process's environment and directory) and waits until it has published
   its handle block. 0; the errno value when it cannot be started; ESRCH as soon as the daemon
   started here has ended without publishing the block (a daemon that ends with status 0 is a
   second copy: the one that runs is waited for); ETIMEDOUT when no block was published within 30
   seconds. A failure is logged (internal error report) and kept for VDEDaemonStartFailure.
   `flags` 512 returns 0 at once. `server` is not used. */
KTXCREQ_API int VDEInit(const char* server, uint32_t flags);

/* Why this process's last start of the daemon failed, as one sentence (how the started daemon
   ended, and where it wrote why), into `text` (NUL-terminated, cut to `size` bytes; null or 0
   writes nothing). Its length; 0 when the last start succeeded or none failed. Thread-safe. */
KTXCREQ_API uint32_t VDEDaemonStartFailure(char* text, uint32_t size);

/* The process id of the running daemon (the maker of its handle block); 0 when none runs. */
KTXCREQ_API uint32_t VDEDaemonProcessId(void);

/* Starts the daemon when it does not run (VDEInit), then the active entry's daemonConnected for
   `server`; 0 when it has none. */
KTXCREQ_API int IsVDEServer(const char* server);

/* Has the daemon set the alias `server` (its first 8 characters) up unless its active entry
   holds a host CCSID already: the alias goes in this thread's alias block
   ("/SHAREMEM/" + thread id) and message 5009 to the daemon's window. 0 when the alias is set
   up; the entry's setupState when the daemon's set-up failed; 133 (logged) when the thread's
   alias block exists already or cannot be made, the daemon cannot be reached, or the server has
   no active entry after the set-up. */
KTXCREQ_API uint16_t VDEConnectXCB(const char* server);

/* Counterpart of VDEConnectXCB once a request is done: nothing to release. */
KTXCREQ_API void VDEFreeXCB(const char* server);

#ifdef __cplusplus
}
#endif

#endif
