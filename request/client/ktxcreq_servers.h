/* Server administration: host types, server lists, information records and names. One area of
   the client header request/ktxcreq.h. */
#ifndef MERL_KTXCREQ_SERVERS_H
#define MERL_KTXCREQ_SERVERS_H

#include "request/client/ktxcreq_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Server administration ----

   What programs see of the host servers of the workstation without opening a stream. Each VDE
   variant first makes sure the daemon runs (VDEInit). The null and empty name, "LOCAL" and "local"
   mean the workstation where a function says so. Where a name is normalised (AdeAlias,
   AdeShutdown, AdeXCB, AdeMapServerName) it is cut at its first blank and upper-cased, and then
   compared exactly with the registered names; a name longer than 8 characters matches none.
   Names that begin with "REMOTE" are never listed. */

/* The server information record of one server (74 bytes). */
typedef struct ServerInfoRecord ServerInfoRecord;

/* The host type of the server, up to its first blank, with a NUL: `out` holds at least 9 bytes.
   "LOCAL" for the workstation. A server that is not active is asked for as a request would
   (session acquisition, given back at once). 0; the acquisition's code; 21 still not active. */
KTXCREQ_API uint16_t AdeHostType(const char* server, char* out);
KTXCREQ_API uint16_t VDEHostType(const char* server, char* out);

/* Lists servers as lines of the name padded to 8 (flag 0x80000000: a blank and the host type
   padded to 8 follow), each ended by a NUL, and one more NUL after the list: the workstation
   ("LOCAL") when the name is null, empty or "LOCAL", then the active servers of that name (all
   for an empty name; a name may be followed by "/PJM"). Flags: 0x10 also daemon-served servers;
   0x100 only servers whose host type holds "600", and never the workstation. `out` holds at
   least 190 bytes, 379 with host types. The number of lines. VDEAlias passes its flags to
   VDEInit (512: do not start the daemon) and always lists daemon-served servers. */
KTXCREQ_API uint16_t AdeAlias(const char* server, uint32_t flags, char* out);
KTXCREQ_API uint16_t VDEAlias(const char* server, uint32_t flags, char* out);

/* The first host server of the alias list (VDEAlias with flag 0x100 added: daemon-served servers
   too, only host types holding "600", never the workstation), its name padded with blanks to 8
   characters and not NUL-terminated, in `alias` (8 bytes). 0; 2 when there is none. */
KTXCREQ_API uint16_t QVDEFIRST(uint32_t flags, char* alias);

/* The information records of the workstation, the active servers and the configured servers that
   are not active, in that order, into `records` (room for *count), or only counted when `records`
   is null; *count becomes the number. Flags: 0x100 only servers of a host type holding "600" (no
   workstation); 0x80 with *count 1 the active server named in records[0].name alone (never the
   workstation, never a configured one). 0; 133 bad arguments; 129 no name for the single
   look-up; 21 it is not active; 388 the array is too small; else SMSDLGinactInfo's code. */
KTXCREQ_API uint16_t AdeServerInfo(ServerInfoRecord* records, uint32_t* count, uint32_t flags);
KTXCREQ_API uint16_t VDEServerInfo(ServerInfoRecord* records, uint32_t* count, uint32_t flags);

/* Fills the list or combination box of the window handle with the names of the workstation, the
   active servers and the configured inactive servers. An unknown handle is left alone. 0. */
KTXCREQ_API uint16_t AdeListServers(uint32_t listWindow);

/* Shuts the server down (mode bit 0; else only probes it), or with mode bit 1 only when it is not
   kept active (then always shuts it down). Without a name every active server, with mode 0x100
   only those of a host type holding "600". 0; 130 a name longer than 8 characters; 128 "LOCAL"
   or "REMOTE"; 21 the server is not active or kept active; for a server found by name
   SMSDLGshutdown's code as it stands (a negative code read as unsigned). VDEShutdown leaves a
   daemon-served server running and returns 0. */
KTXCREQ_API uint16_t AdeShutdown(const char* server, uint32_t mode);
KTXCREQ_API uint16_t VDEShutdown(const char* server, uint32_t mode);

/* The connection record of the active server in the shared table, or null (also for the
   workstation). The record belongs to whatever entry a later removal moves into its place. */
KTXCREQ_API XCB* AdeXCB(const char* server);
KTXCREQ_API XCB* VDEXCB(const char* server);

/* 0 not busy; 20 a client holds the server's channel (VDEHostBusy: a daemon-served server's busy
   byte is set); -300 the server has no channel that can be probed; else AdeHostType's code. 0 for
   the workstation. */
KTXCREQ_API int AdeHostBusy(const char* server);
KTXCREQ_API int VDEHostBusy(const char* server);

/* Flag 0x80: the active server's 17-byte address into `address`; flag 0x40 alone: the name of
   the active server whose address equals all 17 bytes of `address` (zero-padded) into `server`,
   which holds at least 9 bytes. 0; 7 the workstation ("LOCAL" or "local"); 21 not found; 133 no
   flag or an empty argument. */
KTXCREQ_API uint16_t AdeMapServerName(char* server, uint32_t flags, char* address);

#ifdef __cplusplus
}
#endif

#endif
