/* The wanted library list of each server and its application to the host job. One area of the
   client header request/ktxcreq.h. */
#ifndef MERL_KTXCREQ_LIBRARY_LIST_H
#define MERL_KTXCREQ_LIBRARY_LIST_H

#include "request/client/ktxcreq_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Library lists ----

   Each server has a wanted list of up to 25 host libraries in the settings store
   ("Application settings", application "MERL Libarary List\" + server, keys "0" to "24"), the
   list applied before its last save (the same + "\OLD") and the marks of the processes that have
   applied it (the same + "\Application", keyed by process id). Server names are used as given. */

/* Adds the library in front of the library list of the server's host job (ADDLIBLE), after
   signing on. 1 when the host's first message is CPC2196 or the name is empty (nothing sent);
   0 otherwise, also without a command for a server without an active entry or a name that is
   not a host name of 1 to 10 characters. */
KTXCREQ_API int addLibrary(const char* library, const char* server);

/* Brings the host job's library list in line with the wanted list: removes the libraries of the
   applied list (entry 0 first), adds those of the wanted list (the last entry first, so that
   entry 0 stands first), then marks this process as having applied the list, also when a command
   failed. 1 when every add and remove succeeded, else 0. */
KTXCREQ_API int refreshLIBL(const char* server);

/* 1 when this process has no mark for the server (whatever the mark's value), else 0. */
KTXCREQ_API int needRefreshLIBL(const char* server);

#ifdef __cplusplus
}
#endif

#endif
